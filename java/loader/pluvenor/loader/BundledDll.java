package pluvenor.loader;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Locale;

/** One DLL of this build: its bytes and the SHA-256 the build recorded beside them. */
class BundledDll {
    /** Names the JVM's os.arch; also the DLL's folder in the jar. */
    final String arch;

    final String sha256;
    private final URL resource;

    BundledDll(String arch, String sha256, URL resource) {
        this.arch = arch;
        this.sha256 = sha256.toLowerCase(Locale.ROOT);
        this.resource = resource;
    }

    private static final java.util.Map<String, BundledDll> BY_ARCH = new java.util.concurrent.ConcurrentHashMap<>();

    /** The DLL for the JVM's os.arch, or null when this build has none for it. */
    static BundledDll forArch(String osArch) {
        if (osArch == null) {
            return null;
        }
        BundledDll known = BY_ARCH.get(osArch);
        if (known == null) {
            known = find(osArch);
            if (known != null) {
                BY_ARCH.put(osArch, known);
            }
        }
        return known;
    }

    /** The jar's folder of the DLL for a JVM's os.arch, or null when there is none for it. */
    static String folderFor(String osArch) {
        if ("amd64".equals(osArch)) {
            return "x64";
        }
        if ("x86".equals(osArch)) {
            return "x86";
        }
        return "aarch64".equals(osArch) ? "arm64" : null;
    }

    private static BundledDll find(String osArch) {
        String folder = folderFor(osArch);
        if (folder == null) {
            return null;
        }
        URL dll = BundledDll.class.getResource(folder + "/pluvenor.dll");
        URL sum = BundledDll.class.getResource(folder + "/pluvenor.dll.sha256");
        if (dll == null || sum == null) {
            return null;
        }
        try (InputStream in = sum.openStream()) {
            String text = new String(readAll(in), StandardCharsets.US_ASCII).trim();
            return new BundledDll(folder, text.split("\\s+", 2)[0], dll);
        } catch (IOException unreadable) {
            return null;
        }
    }

    /** The DLL as a file of its own, when the classes were not packed into a jar. */
    Path fileOrNull() {
        if (!"file".equals(resource.getProtocol())) {
            return null;
        }
        try {
            return Paths.get(resource.toURI());
        } catch (URISyntaxException | IllegalArgumentException notAPath) {
            return null;
        }
    }

    byte[] read() throws IOException {
        try (InputStream in = resource.openStream()) {
            return readAll(in);
        }
    }

    static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream(1 << 16);
        byte[] buffer = new byte[1 << 16];
        for (int n; (n = in.read(buffer)) > 0; ) {
            out.write(buffer, 0, n);
        }
        return out.toByteArray();
    }
}
