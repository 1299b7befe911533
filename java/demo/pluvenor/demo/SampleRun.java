package pluvenor.demo;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import pluvenor.standin.StandinRegistry;
import velmor.drevis.xub.xubl.XublNativeException;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * Installs the sample services of a samples file in the stand-in registry,
 * calls the native method and prints each registry input beside what Java
 * receives for it; then once with a broken service added, and once with the
 * Services key unreadable. Exits 1 when it read no sample, or a call that
 * should raise did not.
 */
public final class SampleRun {
    private static final String NO_EXCEPTION = "(no exception)";

    private static final class Sample {
        final String kind;
        final String name;
        final String imagePath;

        Sample(String kind, String name, String imagePath) {
            this.kind = kind;
            this.name = name;
            this.imagePath = imagePath;
        }
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("pluvenor");
        List<Sample> samples = new ArrayList<>();
        for (String line : Files.readAllLines(Paths.get(args[0]), StandardCharsets.UTF_8)) {
            String[] fields = line.split("\t");
            if (!line.startsWith("#") && fields.length == 3) {
                samples.add(new Sample(fields[0], fields[1], fields[2]));
            }
        }

        StandinRegistry.reset();
        List<Sample> installed = new ArrayList<>();
        for (Sample sample : samples) {
            if (sample.kind.equals("sample")) {
                StandinRegistry.addService(sample.name, sample.imagePath);
                installed.add(sample);
            }
        }
        if (installed.isEmpty()) {
            System.out.println("FAILED: no sample service in " + args[0]);
            System.exit(1);
        }
        String[] pairs = W32LocateSidNative.w32LocateSidHome();
        for (int i = 0; i + 1 < pairs.length; i += 2) {
            Sample sample = reportedAs(installed, pairs[i]);
            row(sample.name, sample.imagePath, pairs[i] + "  " + pairs[i + 1]);
            installed.remove(sample);
        }
        for (Sample sample : installed) {
            row(sample.name, sample.imagePath, "(not reported)");
        }

        boolean failed = false;
        for (Sample sample : samples) {
            if (sample.kind.equals("broken")) {
                StandinRegistry.addService(sample.name, sample.imagePath);
                String received = raised();
                row("+ " + sample.name, sample.imagePath, received);
                failed |= received.equals(NO_EXCEPTION);
            }
        }
        StandinRegistry.failOpen(StandinRegistry.SERVICES, StandinRegistry.ERROR_ACCESS_DENIED);
        String unreadable = raised();
        row("Services key unreadable", "", unreadable);
        failed |= unreadable.equals(NO_EXCEPTION);
        if (failed) {
            System.exit(1);
        }
    }

    private static Sample reportedAs(List<Sample> installed, String sid) {
        for (Sample sample : installed) {
            if (sample.name.equals("VelmorService" + sid) || sample.name.equals("VelmorQMXService" + sid)) {
                return sample;
            }
        }
        throw new IllegalStateException("no sample gives the SID " + sid);
    }

    private static String raised() {
        try {
            W32LocateSidNative.w32LocateSidHome();
            return NO_EXCEPTION;
        } catch (XublNativeException e) {
            return "XublNativeException " + e.getMessage();
        }
    }

    private static void row(String name, String imagePath, String received) {
        System.out.printf("  %-23s %-42s -> %s%n", name, imagePath, received);
    }
}
