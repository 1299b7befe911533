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
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import pluvenor.standin.StandinRegistry;
import velmor.install.prereqs.util.W32LocateSidNative;

class ScaleAndThreadsTest {
    @BeforeAll
    static void loadLibrary() {
        System.loadLibrary("pluvenor");
    }

    private static final int SERVICES = 300;

    private String[] expected;

    @BeforeEach
    void manyServices() {
        StandinRegistry.reset();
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
        assertEquals(0, StandinRegistry.openHandleCount());
    }
}
