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
 * first-candidate-writable-by-everyone, unwritable-first-candidate, unsupported-arch, and
 * swap (full|java.base|module-path) (trusted|writable-by-everyone|jar): the file the loader hands
 * System::load is swapped for another build's, every way that Everyone's rights on it allow.
 *
 * Every row's System::load fails the row when handed a path the code page cannot carry, and
 * the row requires a report on stderr of what the application named and the loader refused.
 */
public final class LoaderRow {
    private LoaderRow() {}

    public static void main(String[] args) throws Exception {
        System.setErr(new java.io.PrintStream(new Tee(System.err), true));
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
        Path named = null;
        FileChannel holder = null;
        java.util.function.Consumer<String> systemLoad = LoaderRow::checkedLoad;
        switch (row) {
            case "in-place": {
                Path given = work.resolve(FOLDERS.get(args[1])).resolve("pluvenor.dll");
                Files.createDirectories(given.getParent());
                Files.write(given, ours);
                loader.fromFile(given);
                named = given;
                if (args[2].equals("in-place")) {
                    expectedFile = given;
                }
                break;
            }
            case "swap": {
                requireRuntime(args[1]);
                systemLoad = LoaderRow::swappedLoad;
                if (!args[2].equals("jar")) {
                    Path folder = work.resolve(args[2]);
                    Files.createDirectories(folder);
                    if (args[2].equals("writable-by-everyone")) {
                        letEveryoneWrite(folder);
                    }
                    named = folder.resolve("pluvenor.dll");
                    Files.write(named, ours);
                    loader.fromFile(named);
                    // Only share modes keep others out of a file loaded in place.
                    if (args[2].equals("trusted") || args[1].equals("full")) {
                        expectedFile = named;
                    }
                }
                break;
            }
            case "jar":
                break;
            case "held-while-loading":
                systemLoad = LoaderRow::loadUnlessChangeable;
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
                named = app;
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
                letEveryoneWrite(app);
                loader.preferFolder(app);
                named = app;
                break;
            }
            case "unwritable-first-candidate": {
                Path notAFolder = work.resolve("a-file");
                Files.write(notAFolder, new byte[] {1});
                named = notAFolder.resolve("app");
                loader.preferFolder(named);
                break;
            }
            default:
                fail("no row " + row);
        }
        Path loaded;
        try {
            loaded = loader.loadFor(W32LocateSidNative.class, systemLoad);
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
        requireReport(named, loaded);
        if (loaded.getParent().equals(ownFolderOf(System.getProperty("java.io.tmpdir")))) {
            requireNothingForEveryone(loaded.getParent());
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

    /**
     * What stderr says of the loader's refusals: a report of NAMED (what the
     * application named) that says where the DLL was loaded instead, when it
     * was not loaded there; else none.
     */
    private static void requireReport(Path named, Path loaded) {
        String printed = Tee.printed();
        boolean refused = named != null && !loaded.equals(named) && !loaded.getParent().equals(named);
        String report = "pluvenor.loader refused " + named;
        if (refused && !(printed.contains(report) && printed.contains("; loaded " + loaded + " instead"))) {
            fail("no report of \"" + report + "\" and of " + loaded + " on stderr:\n" + printed);
        }
        if (!refused && printed.contains("pluvenor.loader refused")) {
            fail("a refusal reported, though what the application named was loaded:\n" + printed);
        }
        if (Boolean.getBoolean("pluvenor.loader.debug") && !printed.contains("pluvenor.loader: loaded " + loaded)) {
            fail("-Dpluvenor.loader.debug=true printed no step \"loaded " + loaded + "\":\n" + printed);
        }
    }

    /** The loader's own folder: this user's and the administrators' alone (Wine makes it the Unix mode). */
    private static void requireNothingForEveryone(Path folder) throws Exception {
        for (java.nio.file.attribute.AclEntry entry : Files.getFileAttributeView(folder,
                java.nio.file.attribute.AclFileAttributeView.class).getAcl()) {
            if (entry.principal().equals(everyone()) && !entry.permissions().isEmpty()) {
                fail("the loader's own folder " + folder + " gives Everyone " + entry.permissions());
            }
        }
    }

    /** System.load, unless the path would not pass through the code page unchanged. */
    private static void checkedLoad(String path) {
        String encoding = System.getProperty("sun.jnu.encoding");
        java.nio.charset.Charset charset = java.nio.charset.Charset.forName(encoding);
        if (!new String(path.getBytes(charset), charset).equals(path)) {
            fail("System.load was handed a path that " + encoding + " cannot carry: " + path);
        }
        System.load(path);
    }

    /** A runtime of the row's kind: with share modes or without, on the class path or the module path. */
    private static void requireRuntime(String runtime) throws Exception {
        boolean shareModes = true;
        try {
            Class.forName("com.sun.nio.file.ExtendedOpenOption");
        } catch (ClassNotFoundException noJdkUnsupported) {
            shareModes = false;
        }
        Object module = Class.class.getMethod("getModule").invoke(LoaderRow.class);
        boolean named = (Boolean) module.getClass().getMethod("isNamed").invoke(module);
        if (shareModes != runtime.equals("full") || named != runtime.equals("module-path")) {
            fail("not a " + runtime + " runtime: jdk.unsupported " + (shareModes ? "present" : "absent") + ", "
                    + module);
        }
    }

    private static void letEveryoneWrite(Path folder) throws Exception {
        // Wine keeps no ACL of its own: it shows Everyone's entry as the Unix mode's others.
        java.nio.file.attribute.AclFileAttributeView view =
                Files.getFileAttributeView(folder, java.nio.file.attribute.AclFileAttributeView.class);
        List<java.nio.file.attribute.AclEntry> acl = new ArrayList<>(view.getAcl());
        acl.add(java.nio.file.attribute.AclEntry.newBuilder()
                .setType(java.nio.file.attribute.AclEntryType.ALLOW)
                .setPrincipal(everyone())
                .setPermissions(java.nio.file.attribute.AclEntryPermission.WRITE_DATA)
                .build());
        view.setAcl(acl);
    }

    private static java.nio.file.attribute.UserPrincipal everyone() throws java.io.IOException {
        return Paths.get("").getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName("Everyone");
    }

    /** Whether Everyone may change FILE, through its own ACL or its folder's. */
    private static boolean everyoneMayChange(Path file) throws Exception {
        java.nio.file.attribute.UserPrincipal everyone = everyone();
        for (Path path : new Path[] {file, file.getParent()}) {
            for (java.nio.file.attribute.AclEntry entry : Files.getFileAttributeView(path,
                    java.nio.file.attribute.AclFileAttributeView.class).getAcl()) {
                if (entry.type() == java.nio.file.attribute.AclEntryType.ALLOW && entry.principal().equals(everyone)
                        && (entry.permissions().contains(java.nio.file.attribute.AclEntryPermission.WRITE_DATA)
                        || entry.permissions().contains(java.nio.file.attribute.AclEntryPermission.DELETE_CHILD))) {
                    return true;
                }
            }
        }
        return false;
    }

    /**
     * System::load of a file that someone with Everyone's rights on it tries
     * to swap for another build first: writing it in place, moving another
     * build over it, deleting and writing it anew. The row fails if then the
     * file does not hold our bytes.
     */
    private static void swappedLoad(String path) {
        Path file = Paths.get(path);
        try {
            byte[] ours = bundledDll();
            StringBuilder swapped = new StringBuilder();
            if (everyoneMayChange(file)) {
                byte[] another = oneByteApart(ours);
                Path staged = file.resolveSibling("another-build.dll");
                String[] ways = {"written in place", "replaced by a move", "deleted and written anew"};
                for (String way : ways) {
                    try {
                        if (way.equals(ways[0])) {
                            Files.write(file, another, StandardOpenOption.WRITE, StandardOpenOption.TRUNCATE_EXISTING);
                        } else if (way.equals(ways[1])) {
                            Files.write(staged, another);
                            Files.move(staged, file, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
                        } else {
                            Files.delete(file);
                            Files.write(file, another);
                        }
                        swapped.append(' ').append(way);
                    } catch (java.io.IOException refused) {
                        System.out.println("could not be " + way + " while held: " + refused);
                    }
                }
                Files.deleteIfExists(staged);
            }
            if (!Arrays.equals(Files.readAllBytes(file), ours)) {
                fail("another build's bytes would be loaded from " + path + ", swapped:" + swapped);
            }
        } catch (Exception unexpected) {
            fail(stackTrace(unexpected));
        }
        checkedLoad(path);
    }

    /**
     * The load of a file that, checked, nobody may write, rename or delete
     * until it is loaded; without jdk.unsupported, nobody may rename or
     * delete it (writes are kept out by a lock that Wine does not enforce).
     */
    private static void loadUnlessChangeable(String path) {
        Path file = Paths.get(path);
        String[] attempts = {"written", "renamed", "deleted"};
        try {
            Class.forName("com.sun.nio.file.ExtendedOpenOption");
        } catch (ClassNotFoundException noShareModes) {
            attempts = new String[] {"renamed", "deleted"};
        }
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
        checkedLoad(path);
    }

    /** Stderr, and a copy of all that is printed there, for the row to read. */
    private static final class Tee extends java.io.OutputStream {
        private static final java.io.ByteArrayOutputStream COPY = new java.io.ByteArrayOutputStream();
        private final java.io.OutputStream stderr;

        Tee(java.io.OutputStream stderr) {
            this.stderr = stderr;
        }

        @Override
        public void write(int b) throws java.io.IOException {
            write(new byte[] {(byte) b}, 0, 1);
        }

        @Override
        public void write(byte[] bytes, int offset, int length) throws java.io.IOException {
            synchronized (COPY) {
                COPY.write(bytes, offset, length);
            }
            stderr.write(bytes, offset, length);
        }

        @Override
        public void flush() throws java.io.IOException {
            stderr.flush();
        }

        static String printed() {
            synchronized (COPY) {
                return new String(COPY.toByteArray(), java.nio.charset.Charset.defaultCharset());
            }
        }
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
