package pluvenor.loadertests;

import java.io.InputStream;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.HashMap;
import java.util.Map;
import pluvenor.loader.PluvenorLoader;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * One row of the loader's table in a real JVM: prepares WORK_DIR as the row
 * says, loads through the loader from this, the application's class, and
 * requires the call to answer from a file that holds this build's bytes in
 * the place the row expects; or, for a row that must fail, the loader's error
 * to name what it says.
 *
 *   LoaderRow ROW [ARGUMENTS] WORK_DIR
 *
 * Rows: in-place (polish|japanese|chinese|french) (in-place|copy), jar, tmpdir-outside-code-page,
 * held-while-loading, planted-wrong-file, truncated-copy, older-version, wrong-file-held-open,
 * first-candidate-writable-by-everyone, unwritable-first-candidate, unsupported-arch.
 */
public final class LoaderRow {
    private LoaderRow() {}

    public static void main(String[] args) throws Exception {
        String row = args[0];
        Path work = Paths.get(args[args.length - 1]).toAbsolutePath();
        Files.createDirectories(work);
        if (row.equals("unsupported-arch")) {
            try {
                new PluvenorLoader().loadFor(W32LocateSidNative.class, System::load);
            } catch (UnsatisfiedLinkError expected) {
                String message = expected.getMessage();
                for (String named : new String[] {System.getProperty("os.name"), System.getProperty("os.arch"), "x86",
                    "amd64", "aarch64"}) {
                    if (!message.contains(named)) {
                        fail("the error does not name " + named + ": " + message);
                    }
                }
                System.out.println("OK: " + message);
                return;
            }
            fail("loaded in " + System.getProperty("os.name") + " on os.arch " + System.getProperty("os.arch"));
        }
        byte[] ours = bundledDll();
        PluvenorLoader loader = new PluvenorLoader();
        Path app = work.resolve("app");
        Path expectedFolder = ownFolderOf(System.getProperty("java.io.tmpdir"));
        Path expectedFile = null;
        FileChannel holder = null;
        switch (row) {
            case "in-place": {
                Path given = work.resolve(FOLDERS.get(args[1])).resolve("pluvenor.dll");
                Files.createDirectories(given.getParent());
                Files.write(given, ours);
                loader.fromFile(given);
                if (args[2].equals("in-place")) {
                    expectedFile = given;
                }
                break;
            }
            case "jar":
            case "held-while-loading":
                break;
            case "tmpdir-outside-code-page": {
                // Read by the loader when it runs, as if the JVM had started with it.
                Path outside = work.resolve("\u0141\u00f3d\u017a \u6c49\u5b57");
                Files.createDirectories(outside);
                System.setProperty("java.io.tmpdir", outside.toString());
                expectedFolder = ownFolderOf(System.getenv("ProgramData"));
                break;
            }
            case "planted-wrong-file":
            case "truncated-copy":
            case "older-version":
            case "wrong-file-held-open": {
                Files.createDirectories(app);
                Path target = app.resolve("pluvenor-" + arch() + "-" + bundledSha256() + ".dll");
                byte[] wrong = row.equals("truncated-copy") ? Arrays.copyOf(ours, ours.length / 2)
                        : row.equals("older-version") ? oneByteApart(ours)
                        : "MZ not ours".getBytes("US-ASCII");
                Files.write(target, wrong);
                loader.preferFolder(app);
                if (row.equals("wrong-file-held-open")) {
                    // As another process would: the loader cannot replace it, so takes the next folder.
                    holder = FileChannel.open(target, heldOpen());
                } else {
                    expectedFile = target;
                }
                break;
            }
            case "first-candidate-writable-by-everyone": {
                // Wine keeps no ACL of its own: it shows Everyone's entry as the Unix mode's others.
                Files.createDirectories(app);
                java.nio.file.attribute.AclFileAttributeView view =
                        Files.getFileAttributeView(app, java.nio.file.attribute.AclFileAttributeView.class);
                List<java.nio.file.attribute.AclEntry> acl = new ArrayList<>(view.getAcl());
                acl.add(java.nio.file.attribute.AclEntry.newBuilder()
                        .setType(java.nio.file.attribute.AclEntryType.ALLOW)
                        .setPrincipal(app.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName("Everyone"))
                        .setPermissions(java.nio.file.attribute.AclEntryPermission.WRITE_DATA)
                        .build());
                view.setAcl(acl);
                loader.preferFolder(app);
                break;
            }
            case "unwritable-first-candidate": {
                Path notAFolder = work.resolve("a-file");
                Files.write(notAFolder, new byte[] {1});
                loader.preferFolder(notAFolder.resolve("app"));
                break;
            }
            default:
                fail("no row " + row);
        }
        Path loaded;
        try {
            loaded = loader.loadFor(W32LocateSidNative.class,
                    row.equals("held-while-loading") ? LoaderRow::loadUnlessChangeable : System::load);
        } catch (UnsatisfiedLinkError refused) {
            fail(stackTrace(refused));
            return;
        }
        String answer = answer();
        if (holder != null) {
            holder.close();
        }
        if (!Arrays.equals(Files.readAllBytes(loaded), ours)) {
            fail(loaded + " does not hold this build's DLL");
        }
        if (expectedFile != null ? !loaded.equals(expectedFile) : !loaded.getParent().equals(expectedFolder)) {
            fail("loaded " + loaded + ", expected " + (expectedFile != null ? expectedFile : "a file in " + expectedFolder));
        }
        if (!loaded.equals(loader.loadFor(W32LocateSidNative.class, System::load))) {
            fail("a second load from the same class loader did not keep the first");
        }
        System.out.println("OK: loaded " + loaded + "; the call answered " + answer);
    }

    /**
     * What the DLL answered: the services, or the exception it raises for a
     * service another test has put into the shared registry meanwhile. Only
     * an UnsatisfiedLinkError says that the call found no DLL.
     */
    static String answer() {
        try {
            return W32LocateSidNative.w32LocateSidHome().length / 2 + " services";
        } catch (velmor.drevis.xub.xubl.XublNativeException raised) {
            return raised.getMessage();
        }
    }

    /** The load of a file that, checked, nobody may write, rename or delete until it is loaded. */
    private static void loadUnlessChangeable(String path) {
        Path file = Paths.get(path);
        String[] attempts = {"written", "renamed", "deleted"};
        for (String attempt : attempts) {
            try {
                if (attempt.equals("written")) {
                    Files.write(file, new byte[] {'M', 'Z'}, StandardOpenOption.APPEND);
                } else if (attempt.equals("renamed")) {
                    Files.move(file, file.resolveSibling("moved.dll"));
                } else {
                    Files.delete(file);
                }
                fail("the file being loaded could be " + attempt + ": " + path);
            } catch (java.io.IOException refused) {
                System.out.println("could not be " + attempt + " while held: " + refused);
            }
        }
        System.load(path);
    }

    /** Folder names by row argument, kept out of the command line, which the launcher passes through the code page. */
    private static final Map<String, String> FOLDERS = new HashMap<>();

    static {
        FOLDERS.put("polish", "\u0141\u00f3d\u017a");
        FOLDERS.put("japanese", "\u30c6\u30b9\u30c8");
        FOLDERS.put("chinese", "\u6c49\u5b57");
        FOLDERS.put("french", "Caf\u00e9");
    }

    /** Another build under the same name: the same size, one byte apart. */
    private static byte[] oneByteApart(byte[] ours) {
        byte[] other = ours.clone();
        other[other.length / 2] ^= 1;
        return other;
    }

    static Path ownFolderOf(String base) throws Exception {
        // The loader's per-user folder name, as the README gives it.
        java.security.MessageDigest digest = java.security.MessageDigest.getInstance("SHA-256");
        byte[] hash = digest.digest(System.getProperty("user.name").getBytes("UTF-8"));
        StringBuilder hex = new StringBuilder();
        for (int i = 0; i < 6; i++) {
            hex.append(String.format("%02x", hash[i]));
        }
        return Paths.get(base).toAbsolutePath().resolve("pluvenor-" + hex);
    }

    static String arch() {
        return "amd64".equals(System.getProperty("os.arch")) ? "x64" : "x86";
    }

    static byte[] bundledDll() throws Exception {
        try (InputStream in = PluvenorLoader.class.getResourceAsStream(arch() + "/pluvenor.dll")) {
            return readAll(in);
        }
    }

    static String bundledSha256() throws Exception {
        try (InputStream in = PluvenorLoader.class.getResourceAsStream(arch() + "/pluvenor.dll.sha256")) {
            return new String(readAll(in), "US-ASCII").split("\\s+")[0];
        }
    }

    static OpenOption[] heldOpen() throws Exception {
        Class<?> extended = Class.forName("com.sun.nio.file.ExtendedOpenOption");
        return new OpenOption[] {StandardOpenOption.READ, StandardOpenOption.WRITE,
            (OpenOption) extended.getField("NOSHARE_WRITE").get(null),
            (OpenOption) extended.getField("NOSHARE_DELETE").get(null)};
    }

    private static byte[] readAll(InputStream in) throws Exception {
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        byte[] buffer = new byte[8192];
        for (int n; (n = in.read(buffer)) > 0; ) {
            out.write(buffer, 0, n);
        }
        return out.toByteArray();
    }

    private static String stackTrace(Throwable thrown) {
        StringWriter text = new StringWriter();
        thrown.printStackTrace(new PrintWriter(text));
        return text.toString();
    }

    static void fail(String why) {
        System.out.println("FAIL: " + why);
        System.exit(1);
    }
}
