package pluvenor.loadertests;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.lang.ref.WeakReference;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.AclFileAttributeView;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Consumer;
import pluvenor.loader.LoaderSteps;
import pluvenor.loader.PluvenorLoader;
import pluvenor.standin.StandinRegistry;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * What a load through the loader costs next to a bare System.load of the
 * same file, two ways. Warm: each load in a child class loader of its own
 * (the JVM loads a library once per class loader), timed inside it, medians
 * of ROUNDS. Fresh: each step the first thing a JVM of its own does after
 * start-up, as an installer meets it, medians of FRESH_JVMS; the
 * application's System::load is linked before the loader is timed, and that
 * link, which the JVM charges to the application's first method reference,
 * is a row of its own.
 *
 *   LoaderBenchmark APP_JAR WORK_DIR ROUNDS FRESH_JVMS SIGNED_DLL
 *   LoaderBenchmark fresh STEP [FILE]     (one step in this JVM: prints its nanoseconds)
 *
 * The fresh JVMs have APP_JAR on their class path, for loads of their own.
 */
public final class LoaderBenchmark {
    private LoaderBenchmark() {}

    public static void main(String[] args) throws Exception {
        if (args[0].equals("fresh")) {
            System.out.println("ns " + freshStep(args[1], args.length > 2 ? args[2] : null));
            return;
        }
        URL appJar = new File(args[0]).toURI().toURL();
        Path work = Paths.get(args[1]).toAbsolutePath();
        int rounds = Integer.parseInt(args[2]);
        int freshJvms = Integer.parseInt(args[3]);
        String signed = Paths.get(args[4]).toAbsolutePath().toString();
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

        Fresh jvms = new Fresh(work, freshJvms, args[0]);
        Path laterTmp = Files.createDirectories(work.resolve("fresh-later"));
        // The copy that the later fresh JVMs find in place.
        jvms.run("loader", laterTmp, null);
        long freshLambda = jvms.median("lambda", laterTmp, null);
        long freshBare = jvms.median("bare", laterTmp, file);
        long freshLater = jvms.median("loader", laterTmp, null);
        long freshFirst = jvms.median("loader", null, null);
        long freshInPlace = jvms.median("loader-from-file", laterTmp, file);
        long freshSigned = jvms.median("loader-from-file", laterTmp, signed);

        String columns = "%-62s %10s %10s%n";
        String row = "%-62s %10.0f %10.0f%n";
        String freshRow = "%-62s %10s %10.0f%n";
        System.out.printf(columns, "us, x64 DLL; warm: median of " + rounds + " loads in class loaders of their own;",
                "warm", "fresh");
        System.out.printf("%-62s%n", "fresh: median of " + freshJvms + " JVMs, each step first after start-up");
        System.out.printf(freshRow, "the application's first System::load method reference", "-", freshLambda / 1e3);
        System.out.printf(row, "bare System.load of the same file", median(bare) / 1e3, freshBare / 1e3);
        System.out.printf(row, "through the loader, its copy in place (compare, load)", median(later) / 1e3,
                freshLater / 1e3);
        System.out.printf(row, "through the loader, its copy written first", median(first) / 1e3, freshFirst / 1e3);
        System.out.printf(freshRow, "through the loader, fromFile in place", "-", freshInPlace / 1e3);
        System.out.printf(freshRow, "through the loader, fromFile of a signed copy in place", "-", freshSigned / 1e3);
        System.out.printf(row, "the loader's own cost: copy in place minus bare", (median(later) - median(bare)) / 1e3,
                (freshLater - freshBare) / 1e3);
        System.out.printf("%-62s %10.0f %10s%n", "warm: the same through System::load, linked in each class loader",
                median(callback) / 1e3, "-");
        System.out.println("steps alone, fresh:");
        Path folder = Paths.get(file).getParent();
        String[][] steps = {
            {"folder-trust", folder.toString(), "the check of the copy's folder: who else can write"},
            {"hold", file, "the copy opened as held: the open options, the first open"},
            {"jar-bytes", null, "the jar's DLL and its SHA-256 read from the jar"},
            {"compare", file, "then the copy read through its handle and compared"},
            {"own-sha256", null, "the loader's SHA-256 of the jar's DLL (before a copy)"},
            {"jca-sha256", null, "for scale: the JDK's first SHA-256 MessageDigest (JCA start)"},
            {"user-lookup", null, "for scale: the JDK's lookup of this user's account"},
            {"system32-acl", null, "for scale: the JDK's read of System32's owner and ACL"}};
        for (String[] step : steps) {
            System.out.printf(freshRow, "  " + step[2], "", jvms.median(step[0], laterTmp, step[1]) / 1e3);
        }
    }

    /** Fresh JVMs of the running one's kind, each timing one step. */
    private static final class Fresh {
        private final Path work;
        private final int count;
        private final List<String> command = new ArrayList<>();
        private int runs;

        Fresh(Path work, int count, String appJar) {
            this.work = work;
            this.count = count;
            boolean windows = System.getProperty("os.name").startsWith("Windows");
            command.add(Paths.get(System.getProperty("java.home"), "bin", windows ? "java.exe" : "java").toString());
            for (String option : java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments()) {
                if (!option.startsWith("-Djava.io.tmpdir=")) {
                    command.add(option);
                }
            }
            command.add("-cp");
            command.add(System.getProperty("java.class.path") + File.pathSeparator + appJar);
        }

        /** The median of COUNT runs; a TMPDIR of null is an empty one each time. */
        long median(String step, Path tmpdir, String file) throws Exception {
            long[] times = new long[count];
            for (int i = 0; i < count; i++) {
                times[i] = run(step, tmpdir != null ? tmpdir : Files.createDirectories(work.resolve("fresh" + runs)),
                        file);
            }
            return LoaderBenchmark.median(times);
        }

        long run(String step, Path tmpdir, String file) throws Exception {
            List<String> jvm = new ArrayList<>(command);
            jvm.add(1, "-Djava.io.tmpdir=" + tmpdir);
            jvm.addAll(Arrays.asList(LoaderBenchmark.class.getName(), "fresh", step));
            if (file != null) {
                jvm.add(file);
            }
            File errors = work.resolve("fresh" + runs++ + ".err").toFile();
            Process process = new ProcessBuilder(jvm).redirectError(errors).start();
            String time = null;
            StringBuilder output = new StringBuilder();
            try (BufferedReader lines = new BufferedReader(
                    new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
                for (String line; (line = lines.readLine()) != null; ) {
                    output.append(line).append('\n');
                    if (line.startsWith("ns ")) {
                        time = line.substring(3);
                    }
                }
            }
            if (process.waitFor() != 0 || time == null) {
                throw new IllegalStateException("a fresh JVM's " + step + " failed: " + output
                        + new String(Files.readAllBytes(errors.toPath()), StandardCharsets.UTF_8));
            }
            return Long.parseLong(time);
        }
    }

    /**
     * One step, the first this JVM takes after start-up, in nanoseconds. All
     * but the first two come after the application's System::load is linked,
     * as the loader's steps do.
     */
    private static long freshStep(String step, String file) throws Exception {
        long start;
        Consumer<String> linked = step.equals("lambda") || step.equals("bare") ? null : System::load;
        switch (step) {
            case "lambda": {
                start = System.nanoTime();
                Consumer<String> systemLoad = System::load;
                long time = System.nanoTime() - start;
                if (systemLoad == null) {
                    throw new IllegalStateException();
                }
                return time;
            }
            case "bare":
                start = System.nanoTime();
                System.load(file);
                return System.nanoTime() - start;
            case "loader":
            case "loader-from-file": {
                start = System.nanoTime();
                Path loaded = file == null ? PluvenorLoader.load(W32LocateSidNative.class, linked)
                        : new PluvenorLoader().fromFile(Paths.get(file)).loadFor(W32LocateSidNative.class, linked);
                long time = System.nanoTime() - start;
                if (file != null && !loaded.equals(Paths.get(file))) {
                    throw new IllegalStateException(file + " was not loaded in place but " + loaded);
                }
                return time;
            }
            case "folder-trust": {
                start = System.nanoTime();
                String why = LoaderSteps.folderTrust(Paths.get(file));
                long time = System.nanoTime() - start;
                if (why != null) {
                    throw new IllegalStateException(why);
                }
                return time;
            }
            case "hold":
                start = System.nanoTime();
                LoaderSteps.hold(Paths.get(file));
                return System.nanoTime() - start;
            case "jar-bytes":
                start = System.nanoTime();
                LoaderSteps.jarsBytes();
                return System.nanoTime() - start;
            case "compare": {
                // After the steps before it, as in a load.
                LoaderSteps.hold(Paths.get(file));
                byte[] ours = LoaderSteps.jarsBytes();
                start = System.nanoTime();
                String why = LoaderSteps.compare(Paths.get(file), ours);
                long time = System.nanoTime() - start;
                if (why != null) {
                    throw new IllegalStateException(why);
                }
                return time;
            }
            case "own-sha256": {
                byte[] dll = LoaderSteps.jarsBytes();
                start = System.nanoTime();
                LoaderSteps.sha256(dll);
                return System.nanoTime() - start;
            }
            case "jca-sha256": {
                byte[] dll = LoaderSteps.jarsBytes();
                start = System.nanoTime();
                MessageDigest.getInstance("SHA-256").digest(dll);
                return System.nanoTime() - start;
            }
            case "user-lookup":
                start = System.nanoTime();
                java.nio.file.FileSystems.getDefault().getUserPrincipalLookupService()
                        .lookupPrincipalByName(System.getProperty("user.name"));
                return System.nanoTime() - start;
            case "system32-acl": {
                Path system32 = Paths.get(System.getenv("SystemRoot"), "System32");
                start = System.nanoTime();
                AclFileAttributeView view = Files.getFileAttributeView(system32, AclFileAttributeView.class);
                view.getOwner();
                view.getAcl();
                return System.nanoTime() - start;
            }
            default:
                throw new IllegalArgumentException("no step " + step);
        }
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

    static long median(long[] values) {
        long[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }
}
