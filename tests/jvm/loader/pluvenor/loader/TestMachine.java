package pluvenor.loader;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * A Windows machine as the loader sees it, on Linux: its folders are real
 * folders under WORK, whose POSIX owner and mode the loader checks as it
 * would anywhere; its code page is windows-1252, which has no 'Ł', read
 * by the loader's own code; its DLL is a jar entry of the test's own. What
 * the loader reports is recorded, not printed.
 */
class TestMachine extends Platform {
    static final String OUTSIDE_THE_CODE_PAGE = "\u0141";

    final Map<String, String> properties = new HashMap<>();
    final Map<String, String> environment = new HashMap<>();
    final byte[] dll;
    String recordedSha256;
    final Path jar;
    /** The hold the runtime pretends to offer; Linux files are always opened plainly. */
    HeldFile.Hold hold = HeldFile.Hold.SHARE_MODES;
    final List<String> warnings = new ArrayList<>();
    final List<String> debugs = new ArrayList<>();
    final List<String> steps = new ArrayList<>();
    /** How long a folder check takes, as the first in a fresh JVM may. */
    volatile long folderCheckMillis;
    /** Whether the JVM has checked folders before; a fresh one has not, whatever the tests before did. */
    boolean foldersCheckedBefore;
    /** Whether the loader's thread is interrupted as soon as it has opened a file, once. */
    boolean interruptAfterOpen;

    TestMachine(Path work) throws IOException {
        dll = new byte[14 * 1024];
        for (int i = 0; i < dll.length; i++) {
            dll[i] = (byte) (i * 31 + (i >> 7));
        }
        recordedSha256 = Sha256.hexOf(dll);
        jar = work.resolve("loader.jar");
        if (!Files.exists(jar)) {
            Path partial = work.resolve("loader.jar." + System.nanoTime());
            try (OutputStream file = Files.newOutputStream(partial);
                    ZipOutputStream zip = new ZipOutputStream(file)) {
                zip.putNextEntry(new ZipEntry("x64/pluvenor.dll"));
                zip.write(dll);
                zip.closeEntry();
            }
            Files.move(partial, jar, java.nio.file.StandardCopyOption.ATOMIC_MOVE);
        }
        properties.put("os.name", "Windows 11");
        properties.put("os.arch", "amd64");
        properties.put("user.name", "tester");
        properties.put("sun.jnu.encoding", "windows-1252");
        properties.put("java.io.tmpdir", folder(work, "Temp").toString());
        environment.put("ProgramData", folder(work, "ProgramData").toString());
        environment.put("SystemRoot", folder(work, "Windows").toString());
        folder(work, "Windows/Temp");
    }

    private static Path folder(Path work, String name) throws IOException {
        return Files.createDirectories(work.resolve(name));
    }

    @Override
    String property(String name) {
        return properties.containsKey(name) ? properties.get(name) : System.getProperty(name);
    }

    @Override
    String environment(String name) {
        return environment.get(name);
    }

    @Override
    String whyOthersCanWrite(Path folder) {
        try {
            Thread.sleep(folderCheckMillis);
        } catch (InterruptedException unexpected) {
            throw new AssertionError("the folder check's thread was interrupted", unexpected);
        }
        return super.whyOthersCanWrite(folder);
    }

    @Override
    boolean foldersCheckedBefore() {
        return foldersCheckedBefore;
    }

    @Override
    HeldFile.Hold hold() {
        return hold;
    }

    @Override
    HeldFile open(Path file) throws IOException {
        HeldFile opened = HeldFile.open(file, HeldFile.Hold.PLAIN);
        if (interruptAfterOpen) {
            interruptAfterOpen = false;
            Thread.currentThread().interrupt();
        }
        return opened;
    }

    @Override
    void warning(String message) {
        warnings.add(message);
    }

    @Override
    void debug(String message) {
        debugs.add(message);
    }

    @Override
    void step(String message) {
        steps.add(message);
    }

    @Override
    BundledDll bundled(String arch) {
        if (!"amd64".equals(arch)) {
            return null;
        }
        try {
            return new BundledDll("x64", recordedSha256, new java.net.URL("jar:" + jar.toUri() + "!/x64/pluvenor.dll"));
        } catch (java.net.MalformedURLException impossible) {
            throw new AssertionError(impossible);
        }
    }

    PluvenorLoader loader() {
        return new PluvenorLoader(this, new HashMap<ClassLoader, Path>());
    }

    /**
     * Stands in for System::load: records each path it is given and what the
     * file held at that moment; refuses the paths that REFUSE names a part of.
     */
    final class RecordingLoad implements Consumer<String> {
        final List<String> paths = new ArrayList<>();
        final List<String> refuse = new ArrayList<>();
        String refusal = "Can't load library";

        @Override
        public void accept(String path) {
            if (!java.nio.file.Paths.get(path).isAbsolute()) {
                throw new UnsatisfiedLinkError("Expecting an absolute path of the library: " + path);
            }
            java.nio.charset.Charset codePage = java.nio.charset.Charset.forName("windows-1252");
            if (!new String(path.getBytes(codePage), codePage).equals(path)) {
                throw new AssertionError("System.load was handed a path the code page cannot carry: " + path);
            }
            for (String part : refuse) {
                if (path.contains(part)) {
                    throw new UnsatisfiedLinkError(refusal + ": " + path);
                }
            }
            try {
                if (!java.util.Arrays.equals(dll, Files.readAllBytes(java.nio.file.Paths.get(path)))) {
                    throw new AssertionError("System.load was given a file without this build's bytes: " + path);
                }
            } catch (IOException unreadable) {
                throw new AssertionError(unreadable);
            }
            paths.add(path);
        }
    }
}
