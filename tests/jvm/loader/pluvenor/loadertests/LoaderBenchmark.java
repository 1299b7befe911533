package pluvenor.loadertests;

import java.io.File;
import java.lang.ref.WeakReference;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.util.Arrays;
import pluvenor.standin.StandinRegistry;

/**
 * What a load through the loader costs next to a bare System.load of the
 * same file: each load in a child class loader of its own (the JVM loads a
 * library once per class loader), timed inside it, medians of ROUNDS.
 *
 *   LoaderBenchmark APP_JAR WORK_DIR ROUNDS
 */
public final class LoaderBenchmark {
    private LoaderBenchmark() {}

    public static void main(String[] args) throws Exception {
        URL appJar = new File(args[0]).toURI().toURL();
        Path work = Paths.get(args[1]).toAbsolutePath();
        int rounds = Integer.parseInt(args[2]);
        long[] first = new long[rounds];
        long[] later = new long[rounds];
        long[] bare = new long[rounds];
        long[] callback = new long[rounds];
        String file = null;
        for (int round = 0; round < rounds; round++) {
            // An empty java.io.tmpdir each time: the copy is made anew.
            Path fresh = Files.createDirectories(work.resolve("first" + round));
            System.setProperty("java.io.tmpdir", fresh.toString());
            first[round] = timed(appJar, "timedLoad", null);
        }
        System.setProperty("java.io.tmpdir", Files.createDirectories(work.resolve("later")).toString());
        timed(appJar, "timedLoad", null);
        for (int round = 0; round < rounds; round++) {
            later[round] = timed(appJar, "timedLoad", null);
            file = lastLoaded;
            bare[round] = timed(appJar, "timedBareLoad", file);
            callback[round] = timed(appJar, "timedCallbackLoad", file);
        }
        byte[] dll = Files.readAllBytes(Paths.get(file));
        long[] hash = new long[rounds];
        for (int round = 0; round < rounds; round++) {
            long start = System.nanoTime();
            MessageDigest.getInstance("SHA-256").digest(dll);
            hash[round] = System.nanoTime() - start;
        }
        System.out.printf("%-44s %10s%n", "median of " + rounds + " loads, each in a class loader of its own", "us");
        System.out.printf("%-44s %10.1f%n", "first preparation (copy, hash, load)", median(first) / 1e3);
        System.out.printf("%-44s %10.1f%n", "later load through the loader (hash, load)", median(later) / 1e3);
        System.out.printf("%-44s %10.1f%n", "bare System.load of the same file", median(bare) / 1e3);
        System.out.printf("%-44s %10.1f%n", "the same through System::load, linked first", median(callback) / 1e3);
        System.out.printf("%-44s %10.1f%n", "SHA-256 of the " + dll.length / 1024 + " KB DLL", median(hash) / 1e3);
        System.out.printf("later / (bare + hash): %.2f; later / (System::load + hash): %.2f%n",
                median(later) / (double) (median(bare) + median(hash)),
                median(later) / (double) (median(callback) + median(hash)));
    }

    private static String lastLoaded;

    private static long timed(URL appJar, String method, String file) throws Exception {
        URLClassLoader child = new URLClassLoader(new URL[] {appJar}, LoaderBenchmark.class.getClassLoader());
        Class<?> app = Class.forName("example.LoadThroughLoader", true, child);
        Object[] result = file == null ? (Object[]) app.getMethod(method).invoke(null)
                : (Object[]) app.getMethod(method, String.class).invoke(null, file);
        lastLoaded = (String) result[1];
        child.close();
        WeakReference<ClassLoader> collected = new WeakReference<>(child);
        child = null;
        app = null;
        // The library leaves with its class loader, soon after: the next load must find it gone.
        for (int round = 0; round < 1000 && (collected.get() != null || StandinRegistry.isLibraryLoaded(lastLoaded));
                round++) {
            System.gc();
            Thread.sleep(2);
        }
        if (StandinRegistry.isLibraryLoaded(lastLoaded)) {
            throw new IllegalStateException(lastLoaded + " stayed loaded after its class loader went");
        }
        return (Long) result[0];
    }

    private static long median(long[] values) {
        long[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }
}
