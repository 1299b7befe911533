package pluvenor.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import pluvenor.standin.StandinRegistry;
import velmor.drevis.xub.xubl.XublNativeException;
import velmor.install.prereqs.util.W32LocateSidNative;

class ScaleAndThreadsTest extends RegistryTest {
    private static final int SERVICES = 300;

    private String[] expected;

    @BeforeEach
    void manyServices() {
        expected = new String[2 * SERVICES];
        for (int i = 0; i < SERVICES; i++) {
            // Zero-padded, so enumeration order is numeric order.
            String sid = String.format("S%03d", i);
            StandinRegistry.addService("VelmorService" + sid, "d:\\velmor\\" + sid + "\\bin\\svc.exe");
            expected[2 * i] = sid;
            expected[2 * i + 1] = "D:\\VELMOR\\" + sid;
        }
    }

    @Test
    void threeHundredServicesAllArrive() throws Exception {
        assertArrayEquals(expected, W32LocateSidNative.w32LocateSidHome());
    }

    @Test
    void eightThreadsCallingAtOnceGetTheSameResult() throws Exception {
        final int threads = 8;
        final int callsPerThread = 20;
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        CountDownLatch start = new CountDownLatch(1);
        try {
            List<Future<List<String[]>>> results = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                Callable<List<String[]>> caller = () -> {
                    start.await();
                    List<String[]> answers = new ArrayList<>();
                    for (int c = 0; c < callsPerThread; c++) {
                        answers.add(W32LocateSidNative.w32LocateSidHome());
                    }
                    return answers;
                };
                results.add(pool.submit(caller));
            }
            start.countDown();
            for (Future<List<String[]>> result : results) {
                List<String[]> answers = result.get();
                assertEquals(callsPerThread, answers.size());
                for (String[] answer : answers) {
                    assertArrayEquals(expected, answer);
                }
            }
        } finally {
            pool.shutdownNow();
        }
        RegistryTest.expectHandlesClosed();
    }

    // Another installer adds and deletes keys that sort ahead of ours, which
    // shifts every Velmor service's index while the calls walk the key.
    @Test
    void eightThreadsWhileKeysComeAndGoGetTheRightSetOrGetAllServices() throws Exception {
        final int threads = 8;
        final int callsPerThread = 40;
        // Few services, so that a walk is short beside the pause between changes
        // and most calls see none: under Wine a walk of 300 takes longer than that.
        StandinRegistry.reset();
        final String[] expected = new String[2 * 20];
        for (int i = 0; i < 20; i++) {
            String sid = String.format("C%03d", i);
            StandinRegistry.addService("VelmorService" + sid, "d:\\velmor\\" + sid + "\\bin\\svc.exe");
            expected[2 * i] = sid;
            expected[2 * i + 1] = "D:\\VELMOR\\" + sid;
        }
        AtomicBoolean stop = new AtomicBoolean();
        Thread otherInstaller = new Thread(() -> {
            for (int change = 0; !stop.get(); change++) {
                String name = "AAAChurn" + (change % 4);
                StandinRegistry.addKey(name);
                pause();
                StandinRegistry.removeKey(name);
                pause();
            }
        });
        AtomicInteger raised = new AtomicInteger();
        List<String> wrong = new ArrayList<>();
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        otherInstaller.start();
        try {
            List<Future<?>> callers = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                callers.add(pool.submit(() -> {
                    for (int c = 0; c < callsPerThread; c++) {
                        try {
                            String[] answer = W32LocateSidNative.w32LocateSidHome();
                            if (!java.util.Arrays.equals(expected, answer)) {
                                synchronized (wrong) {
                                    wrong.add(answer.length / 2 + " services");
                                }
                            }
                        } catch (XublNativeException e) {
                            if ("PluvenorGetAllServicesException".equals(e.getMessage())) {
                                raised.incrementAndGet();
                            } else {
                                synchronized (wrong) {
                                    wrong.add("raised " + e.getMessage());
                                }
                            }
                        }
                    }
                    return null;
                }));
            }
            for (Future<?> caller : callers) {
                caller.get();
            }
        } finally {
            pool.shutdownNow();
            stop.set(true);
            otherInstaller.join();
        }
        System.out.printf("%d of %d calls raised PluvenorGetAllServicesException, %d returned a wrong set%n",
                raised.get(), threads * callsPerThread, wrong.size());
        assertEquals(new ArrayList<String>(), wrong);
        RegistryTest.expectHandlesClosed();
    }

    private static void pause() {
        try {
            Thread.sleep(25);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
