package pluvenor.loader;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.CodeSource;
import java.util.Locale;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * One DLL of this build: its bytes in the jar, read once, with which every
 * file is compared, and the SHA-256 the build recorded beside them, which
 * names its copies and is checked before one is written.
 */
class BundledDll {
    /** Names the JVM's os.arch; also the DLL's folder in the jar. */
    final String arch;

    final String sha256;
    /** Where the bytes are, when they were not read with the SHA-256 from the jar itself. */
    private final URL resource;
    private byte[] bytes;
    private IOException unreadable;
    private boolean hasRecordedSha256;

    BundledDll(String arch, String sha256, URL resource) {
        this.arch = arch;
        this.sha256 = sha256.toLowerCase(Locale.ROOT);
        this.resource = resource;
    }

    private BundledDll(String arch, String sha256, byte[] bytes, IOException unreadable) {
        this(arch, sha256, null);
        this.bytes = bytes;
        this.unreadable = unreadable;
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
        String name = folder + "/pluvenor.dll";
        File jar = ownJar();
        try {
            if (jar != null) {
                // The jar's own entries, read as the class loader reads its classes: a jar: URL would
                // cost a fresh JVM more than the rest of the load. Every load needs the bytes.
                String entry = "pluvenor/loader/" + name;
                try (ZipFile zip = new ZipFile(jar)) {
                    ZipEntry dll = zip.getEntry(entry);
                    ZipEntry sum = zip.getEntry(entry + ".sha256");
                    if (dll != null && sum != null) {
                        String recorded;
                        try (InputStream in = zip.getInputStream(sum)) {
                            recorded = recordedSha256(in);
                        }
                        try (InputStream in = zip.getInputStream(dll)) {
                            return new BundledDll(folder, recorded, readAll(in), null);
                        } catch (IOException dllUnreadable) {
                            return new BundledDll(folder, recorded, null, dllUnreadable);
                        }
                    }
                }
            }
            URL dll = BundledDll.class.getResource(name);
            URL sum = BundledDll.class.getResource(name + ".sha256");
            if (dll == null || sum == null) {
                return null;
            }
            try (InputStream in = sum.openStream()) {
                return new BundledDll(folder, recordedSha256(in), dll);
            }
        } catch (IOException unreadableSum) {
            return null;
        }
    }

    /** The jar file these classes came from, or null when they came from elsewhere. */
    private static File ownJar() {
        try {
            CodeSource source = BundledDll.class.getProtectionDomain().getCodeSource();
            URL location = source == null ? null : source.getLocation();
            if (location == null || !"file".equals(location.getProtocol())) {
                return null;
            }
            File file = new File(location.toURI());
            return file.isFile() ? file : null;
        } catch (URISyntaxException | IllegalArgumentException | SecurityException notAFile) {
            return null;
        }
    }

    /** As sha256sum writes it: the hex digits, then white space and the name. */
    private static String recordedSha256(InputStream in) throws IOException {
        String text = new String(readAll(in), StandardCharsets.US_ASCII).trim();
        int end = 0;
        while (end < text.length() && !Character.isWhitespace(text.charAt(end))) {
            end++;
        }
        return text.substring(0, end);
    }

    /** The DLL as a file of its own, when the classes were not packed into a jar. */
    Path fileOrNull() {
        if (resource == null || !"file".equals(resource.getProtocol())) {
            return null;
        }
        try {
            return Paths.get(resource.toURI());
        } catch (URISyntaxException | IllegalArgumentException notAPath) {
            return null;
        }
    }

    /** This DLL's bytes as the jar holds them; not to be changed. */
    synchronized byte[] bytes() throws IOException {
        if (bytes == null) {
            try {
                if (unreadable != null) {
                    throw unreadable;
                }
                try (InputStream in = resource.openStream()) {
                    bytes = readAll(in);
                }
            } catch (IOException failed) {
                throw new IOException("this jar's " + arch + " DLL cannot be read: " + failed, failed);
            }
        }
        return bytes;
    }

    /**
     * The bytes, once found to have the SHA-256 the build recorded: what a copy
     * named by it is written from. Only writing a copy needs the hash, so no
     * other load pays for it.
     */
    synchronized byte[] bytesOfRecordedSha256() throws IOException {
        byte[] ours = bytes();
        if (!hasRecordedSha256) {
            if (!Sha256.hexOf(ours).equals(sha256)) {
                throw new IOException("this jar's " + arch + " DLL does not have its recorded SHA-256");
            }
            hasRecordedSha256 = true;
        }
        return ours;
    }

    static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream(1 << 14);
        byte[] buffer = new byte[1 << 14];
        for (int n; (n = in.read(buffer)) > 0; ) {
            out.write(buffer, 0, n);
        }
        return out.toByteArray();
    }
}
