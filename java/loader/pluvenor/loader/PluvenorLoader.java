package pluvenor.loader;

import java.io.IOException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.WeakHashMap;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.Consumer;

/**
 * Loads this build's pluvenor.dll for the running JVM, bound to the class
 * loader of the application's native class:
 *
 * <pre>
 * PluvenorLoader.load(W32LocateSidNative.class, System::load);
 * </pre>
 *
 * <p>The JVM binds a library to the class loader of the class that calls
 * {@code System.load}. That call is the application's own {@code System::load},
 * written in its class, so the binding is right wherever this jar sits.
 *
 * <p>A DLL is loaded only after its bytes matched this jar's own DLL (one
 * given as a file may also be that DLL with an Authenticode signature), and
 * only while it is held open as strongly as the runtime allows (with share
 * modes nobody can change, rename or delete it until the JVM has loaded it).
 * A DLL given as a file is loaded in place when the JVM can pass its path
 * through the code page and, where the runtime has no share modes, nobody
 * else can write into its folder or to it; otherwise, and for the DLL inside
 * this jar, a copy named by its SHA-256 goes to the first usable folder of:
 * the folder of {@code -Dpluvenor.loader.folder}, the application's
 * {@link #preferFolder folder}, then a folder of this user's own in
 * {@code java.io.tmpdir}, {@code %ProgramData%} and {@code %SystemRoot%\Temp}.
 *
 * <p>What the application named and the loader refused is reported at
 * WARNING through the JDK's logger {@code pluvenor.loader}, with where the
 * DLL was loaded instead; {@code -Dpluvenor.loader.debug=true} prints every
 * step on stderr.
 */
public final class PluvenorLoader {
    private static final Map<ClassLoader, Path> LOADED = new WeakHashMap<>();
    private static Path loadedByBootLoader;
    private static final AtomicLong TEMPORARY_NAMES = new AtomicLong();

    /** Tries per name: another JVM may be placing or holding the same copy meanwhile. */
    private static final int PLACING_ATTEMPTS = 8;
    /** Names per folder: one class loader at a time may hold a given file. */
    private static final int NAMES_PER_FOLDER = 16;

    private final Platform platform;
    private final Map<ClassLoader, Path> loadedByLoader;
    private Path applicationFolder;
    private Path dllFile;
    /** The last folder check this load began. */
    private FolderCheck folderCheck;
    /** Whether this load checks folders on threads of their own. */
    private boolean checksBeside;
    /** Whether the caller was interrupted before or during this load. */
    private boolean callerInterrupted;

    public PluvenorLoader() {
        this(new Platform(), LOADED);
    }

    PluvenorLoader(Platform platform, Map<ClassLoader, Path> loadedByLoader) {
        this.platform = platform;
        this.loadedByLoader = loadedByLoader;
    }

    /** Loads the DLL from this jar, copying it where the JVM can load it. */
    public static Path load(Class<?> nativeClass, Consumer<String> systemLoad) {
        return new PluvenorLoader().loadFor(nativeClass, systemLoad);
    }

    /** The application's own folder for the copy, tried before the loader's own; relative to user.dir. */
    public PluvenorLoader preferFolder(Path folder) {
        this.applicationFolder = nonNull(folder, "folder").toAbsolutePath();
        return this;
    }

    /** A pluvenor.dll of this build already on disk, loaded in place when it can be; relative to user.dir. */
    public PluvenorLoader fromFile(Path dll) {
        this.dllFile = nonNull(dll, "dll").toAbsolutePath();
        return this;
    }

    private static <T> T nonNull(T argument, String name) {
        if (argument == null) {
            throw new NullPointerException(name + " is null");
        }
        return argument;
    }

    /**
     * Makes the DLL loaded for {@code nativeClass}'s class loader, calling
     * {@code systemLoad} (the application's {@code System::load}) with its
     * absolute path. Once it has succeeded for a class loader, later calls for
     * it return at once.
     *
     * @return the file the JVM loaded
     * @throws UnsatisfiedLinkError naming every place tried and why it was refused, or when
     *     {@code systemLoad} is code of another class loader than {@code nativeClass}'s
     */
    public Path loadFor(Class<?> nativeClass, Consumer<String> systemLoad) {
        ClassLoader owner = nonNull(nativeClass, "nativeClass").getClassLoader();
        ClassLoader caller = nonNull(systemLoad, "systemLoad").getClass().getClassLoader();
        if (caller != owner) {
            // Its System.load would bind the DLL where the native methods never look.
            throw new UnsatisfiedLinkError("systemLoad is code of " + named(caller) + ", but "
                    + nativeClass.getName() + " is of " + named(owner) + ", whose native methods would not find a DLL"
                    + " it loaded: pass System::load written in a class of the latter");
        }
        synchronized (loadedByLoader) {
            Path loaded = owner == null ? loadedByBootLoader : loadedByLoader.get(owner);
            if (loaded != null) {
                return loaded;
            }
            // A pending interrupt would close the loader's file channels halfway: the caller gets it back after.
            callerInterrupted = Thread.interrupted();
            try {
                loaded = prepareAndLoad(nativeClass, systemLoad);
            } finally {
                if (callerInterrupted) {
                    Thread.currentThread().interrupt();
                }
            }
            if (owner == null) {
                loadedByBootLoader = loaded;
            } else {
                loadedByLoader.put(owner, loaded);
            }
            return loaded;
        }
    }

    private static String named(ClassLoader loader) {
        return loader == null ? "the boot class loader" : "class loader " + loader;
    }

    private Path prepareAndLoad(Class<?> nativeClass, Consumer<String> systemLoad) {
        String arch = platform.property("os.arch");
        // The copy's folders are found, and the first checked, while the jar is read and the copy compared.
        // A check that an earlier load of this loader began is not taken: it may be out of date.
        checksBeside = !platform.foldersCheckedBefore();
        FolderCheck first = checksBeside && dllFile == null && platform.isWindows()
                ? FolderCheck.ofTheFirstCandidate(platform, applicationFolder) : null;
        folderCheck = first;
        BundledDll dll = platform.isWindows() ? platform.bundled(arch) : null;
        if (dll == null) {
            throw new UnsatisfiedLinkError("pluvenor.dll is for Windows on os.arch x86 (the x86 DLL), amd64 (the x64"
                    + " DLL) or aarch64 (the ARM64 DLL); this JVM runs " + platform.property("os.name") + " on os.arch " + arch);
        }
        HeldFile.Hold hold = platform.hold();
        step("pluvenor.dll " + dll.arch + ", SHA-256 " + dll.sha256 + ", for " + nativeClass.getName()
                + " of " + named(nativeClass.getClassLoader()) + "; each file is " + hold.description);
        List<Refusal> refusals = new ArrayList<>();
        Path inPlace = dllFile != null ? dllFile : dll.fileOrNull();
        if (inPlace != null) {
            step("in place: " + inPlace);
            String refused = loadInPlace(inPlace, dll, hold, systemLoad);
            if (refused == null) {
                return loaded(inPlace, refusals);
            }
            step("refused in place: " + refused);
            refusals.add(new Refusal(
                    inPlace + (dllFile != null ? " (the file given to fromFile)" : " (this jar's DLL as a file)"),
                    refused, dllFile != null));
        }
        List<CandidateFolders.Candidate> candidates = first != null ? first.candidates() : null;
        if (candidates == null) {
            candidates = CandidateFolders.of(applicationFolder, platform);
        }
        Path loaded = loadCopyInOneOf(candidates, nativeClass, dll, hold, systemLoad, refusals);
        if (loaded == null) {
            loaded = loadCopyInOneOf(CandidateFolders.systemWide(platform), nativeClass, dll, hold, systemLoad,
                    refusals);
        }
        if (loaded == null) {
            throw failure(nativeClass, dll, refusals, null);
        }
        return loaded(loaded, refusals);
    }

    /** The copy loaded from the first of CANDIDATES that takes it, or null with each one's refusal added. */
    private Path loadCopyInOneOf(List<CandidateFolders.Candidate> candidates, Class<?> nativeClass, BundledDll dll,
            HeldFile.Hold hold, Consumer<String> systemLoad, List<Refusal> refusals) {
        for (CandidateFolders.Candidate candidate : candidates) {
            step("candidate for the copy: " + candidate.name());
            Path[] loaded = {null};
            String refused;
            try {
                refused = candidate.missing != null ? candidate.missing
                        : loadCopy(candidate, dll, hold, systemLoad, loaded);
            } catch (IOException jarUnusable) {
                throw failure(nativeClass, dll, refusals, jarUnusable.getMessage());
            }
            if (refused == null) {
                return loaded[0];
            }
            step("refused " + candidate.name() + ": " + refused);
            refusals.add(new Refusal(candidate.name(), refused, !candidate.own));
        }
        return null;
    }

    /** A place the loader passed over, and whether the application (or its administrator) named it. */
    private static final class Refusal {
        final String place;
        final String reason;
        final boolean named;

        Refusal(String place, String reason, boolean named) {
            this.place = place;
            this.reason = reason;
            this.named = named;
        }
    }

    private Path loaded(Path file, List<Refusal> refusals) {
        step("loaded " + file);
        for (Refusal refusal : refusals) {
            String message = "pluvenor.loader refused " + refusal.place + ": " + refusal.reason + "; loaded " + file
                    + " instead";
            if (refusal.named) {
                platform.warning(message);
            } else {
                platform.debug(message);
            }
        }
        return file;
    }

    private void step(String message) {
        if ("true".equals(platform.property(DEBUG_PROPERTY))) {
            platform.step(message);
        }
    }

    static final String DEBUG_PROPERTY = "pluvenor.loader.debug";

    private String loadInPlace(Path file, BundledDll dll, HeldFile.Hold hold, Consumer<String> systemLoad) {
        if (!platform.canEncode(file.toString())) {
            return cannotEncode();
        }
        byte[] ours;
        try {
            ours = dll.bytes();
        } catch (IOException jarUnusable) {
            return jarUnusable.getMessage();
        }
        try (HeldFile held = platform.open(file)) {
            String notOurs = held.whyNotOurImage(ours);
            if (notOurs != null) {
                return "not this build's DLL: " + notOurs;
            }
            String unheld = hold.keepsOutWriters ? null : whyOthersCouldChange(file);
            if (unheld != null) {
                return "not loaded in place, since this runtime cannot keep others from writing to a file it holds"
                        + " (no share modes without jdk.unsupported) and " + unheld;
            }
            return systemLoad(systemLoad, file);
        } catch (IOException unreadable) {
            keepInterruptAside();
            return "cannot be read: " + unreadable;
        }
    }

    /** Why someone else could change FILE while it is loaded unheld: through its folder, or itself. */
    private String whyOthersCouldChange(Path file) {
        Path folder = file.getParent();
        String why = folder == null ? "it has no folder to check" : platform.whyOthersCanWrite(folder);
        step("check of " + folder + ": " + (why == null ? "nobody else can write into it" : why));
        if (why != null) {
            return "its folder " + folder + " fails the folder check: " + why;
        }
        why = platform.whyOthersCanChange(file);
        step("check of " + file + ": " + (why == null ? "nobody else can write to it" : why));
        return why == null ? null : "the file itself fails the check: " + why;
    }

    private String loadCopy(CandidateFolders.Candidate candidate, BundledDll dll, HeldFile.Hold hold,
            Consumer<String> systemLoad, Path[] loaded) throws IOException {
        Path folder = candidate.folder;
        String name = "pluvenor-" + dll.arch + "-" + dll.sha256;
        if (!platform.canEncode(folder.resolve(name + ".dll").toString())) {
            return cannotEncode();
        }
        List<Path> made = new ArrayList<>();
        if (!Files.isDirectory(folder)) {
            for (Path missing = folder; missing != null && Files.notExists(missing); missing = missing.getParent()) {
                made.add(missing);
            }
            try {
                if (candidate.own) {
                    platform.createPrivateFolder(folder);
                } else {
                    Files.createDirectories(folder);
                }
                step("made " + folder);
            } catch (FileAlreadyExistsException madeMeanwhile) {
                // By another JVM of this user, or by someone else: the check below tells.
                made.clear();
            } catch (IOException | SecurityException | UnsupportedOperationException refused) {
                return "not writable: cannot be made (" + refused + ")";
            }
        }
        if (!Files.isDirectory(folder)) {
            return "not a folder";
        }
        String refused = loadCopyInto(folder, name, dll, hold, systemLoad, loaded);
        if (refused != null) {
            removeMade(made);
        }
        return refused;
    }

    private String loadCopyInto(Path folder, String name, BundledDll dll, HeldFile.Hold hold,
            Consumer<String> systemLoad, Path[] loaded) throws IOException {
        // Begun now, answered when a copy there is to be written or loaded.
        checkOf(folder);
        for (int index = 0; index < NAMES_PER_FOLDER; index++) {
            Path target = folder.resolve(index == 0 ? name + ".dll" : name + "-" + index + ".dll");
            String refused = placeAndLoad(target, dll, hold, systemLoad);
            if (refused == null) {
                loaded[0] = target;
                return null;
            }
            if (refused != HELD_BY_ANOTHER_CLASS_LOADER) {
                return refused;
            }
        }
        return "every copy's name is held by another class loader";
    }

    /** Folders this call made and then refused, deepest first, with the copies it left there. */
    private void removeMade(List<Path> made) {
        for (Path folder : made) {
            try {
                try (java.util.stream.Stream<Path> left = Files.list(folder)) {
                    for (Path file : (Iterable<Path>) left::iterator) {
                        if (file.getFileName().toString().startsWith("pluvenor-")) {
                            Files.deleteIfExists(file);
                        }
                    }
                }
                Files.deleteIfExists(folder);
                step("removed " + folder);
            } catch (IOException | SecurityException | java.io.UncheckedIOException inUse) {
                // Another JVM's meanwhile, or still loaded: left as it is.
            }
        }
    }

    private static final String HELD_BY_ANOTHER_CLASS_LOADER = "held by another class loader";

    /** The check of FOLDER, begun by this load before or now. */
    private FolderCheck checkOf(Path folder) {
        if (folderCheck == null || !folder.equals(folderCheck.folder())) {
            folderCheck = FolderCheck.of(platform, folder, checksBeside);
        }
        return folderCheck;
    }

    /**
     * The answer of FOLDER's check, once it is there; said under the debug
     * switch the first time. A check that found no folder is made again:
     * the folder is there now, made by this load or by another JVM.
     */
    private String othersCanWrite(Path folder) {
        FolderCheck check = checkOf(folder);
        if (check.foundNoFolder()) {
            check = FolderCheck.of(platform, folder, false);
            folderCheck = check;
        }
        String othersCanWrite = check.answer();
        keepInterruptAside();
        if (!check.said) {
            check.said = true;
            step("check of " + check.folder() + ": "
                    + (othersCanWrite == null ? "nobody else can write into it" : othersCanWrite));
        }
        return othersCanWrite;
    }

    private void keepInterruptAside() {
        if (Thread.interrupted()) {
            callerInterrupted = true;
        }
    }

    /**
     * Loads TARGET once it holds this build's DLL, putting it there first when
     * it does not; only once the check of its folder found that nobody else
     * can write into it.
     */
    private String placeAndLoad(Path target, BundledDll dll, HeldFile.Hold hold, Consumer<String> systemLoad)
            throws IOException {
        String problem = null;
        byte[] ours = dll.bytes();
        for (int attempt = 0; attempt < PLACING_ATTEMPTS; attempt++) {
            try (HeldFile held = platform.open(target)) {
                String notOurs = held.whyNotExactly(ours);
                String othersCanWrite = othersCanWrite(target.getParent());
                if (othersCanWrite != null) {
                    return othersCanWrite;
                }
                // Unheld, a copy is safe only if nobody else may write to it: else it is replaced.
                String unheld = notOurs != null || hold.keepsOutWriters ? null : platform.whyOthersCanChange(target);
                if (notOurs == null && unheld == null) {
                    step("loading " + target);
                    return systemLoad(systemLoad, target);
                }
                problem = unheld != null ? "its copy fails the check that this runtime needs, which cannot keep"
                        + " others from writing to a file it holds: " + unheld
                        : "not this build's DLL: " + notOurs;
            } catch (NoSuchFileException absent) {
                // Placed below.
            } catch (java.nio.channels.ClosedByInterruptException interrupted) {
                keepInterruptAside();
                problem = "its copy's read was interrupted";
                continue;
            } catch (IOException unopenable) {
                problem = "its copy cannot be opened (" + unopenable + ")";
            }
            // Nothing is written into a folder before its check has answered.
            String refusedFolder = othersCanWrite(target.getParent());
            if (refusedFolder != null) {
                return refusedFolder;
            }
            byte[] bytes = dll.bytesOfRecordedSha256();
            Path temporary = target.resolveSibling(
                    "." + target.getFileName() + "." + Long.toHexString(System.nanoTime()) + "-"
                    + TEMPORARY_NAMES.incrementAndGet() + ".tmp");
            try {
                Files.write(temporary, bytes, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
                Files.move(temporary, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            } catch (IOException | SecurityException | UnsupportedOperationException refused) {
                // Another JVM may have placed it meanwhile, or holds it open: look again.
                problem = (problem == null ? "" : problem + "; ") + "not writable (" + refused + ")";
                try {
                    Files.deleteIfExists(temporary);
                } catch (IOException leftBehind) {
                    // A stray temporary file harms nothing.
                }
            }
        }
        return problem;
    }

    private String systemLoad(Consumer<String> systemLoad, Path file) {
        try {
            systemLoad.accept(file.toString());
            return null;
        } catch (UnsatisfiedLinkError refused) {
            String message = String.valueOf(refused.getMessage());
            if (message.contains("already loaded in another classloader")) {
                return HELD_BY_ANOTHER_CLASS_LOADER;
            }
            return "the JVM's load failed: " + message;
        }
    }

    private String cannotEncode() {
        return "cannot be encoded in " + platform.pathEncoding() + ", the code page the JVM passes paths through";
    }

    private UnsatisfiedLinkError failure(Class<?> nativeClass, BundledDll dll, List<Refusal> refusals, String cause) {
        StringBuilder message = new StringBuilder("pluvenor.dll (" + dll.arch + ", SHA-256 " + dll.sha256
                + ") could not be loaded for " + nativeClass.getName());
        if (cause != null) {
            message.append(": ").append(cause);
        }
        if (!refusals.isEmpty()) {
            message.append("; every place was refused:");
            for (Refusal refusal : refusals) {
                message.append("\n  ").append(refusal.place).append(": ").append(refusal.reason);
            }
        }
        return new UnsatisfiedLinkError(message.toString());
    }
}
