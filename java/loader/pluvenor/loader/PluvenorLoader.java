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
 * only while it is held open so that nobody can change, rename or delete it
 * until the JVM has loaded it. A DLL given as a file is loaded in
 * place when the JVM can pass its path through the code page; otherwise, and
 * for the DLL inside this jar, a copy named by its SHA-256 goes to the first
 * usable folder of: the application's {@link #preferFolder folder}, then a
 * folder of this user's own in {@code java.io.tmpdir}, {@code %ProgramData%}
 * and {@code %SystemRoot%\Temp}.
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

    /** The application's own folder for the copy, tried before any other. */
    public PluvenorLoader preferFolder(Path folder) {
        this.applicationFolder = folder;
        return this;
    }

    /** A pluvenor.dll of this build already on disk, loaded in place when it can be. */
    public PluvenorLoader fromFile(Path dll) {
        this.dllFile = dll;
        return this;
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
        ClassLoader owner = nativeClass.getClassLoader();
        ClassLoader caller = systemLoad.getClass().getClassLoader();
        if (caller != owner) {
            // Its System.load would bind the DLL where the native methods never look.
            throw new UnsatisfiedLinkError("systemLoad is code of class loader " + caller + ", but "
                    + nativeClass.getName() + " is of " + owner + ", whose native methods would not find a DLL"
                    + " it loaded: pass System::load written in a class of the latter");
        }
        synchronized (loadedByLoader) {
            Path loaded = owner == null ? loadedByBootLoader : loadedByLoader.get(owner);
            if (loaded != null) {
                return loaded;
            }
            loaded = prepareAndLoad(nativeClass, systemLoad);
            if (owner == null) {
                loadedByBootLoader = loaded;
            } else {
                loadedByLoader.put(owner, loaded);
            }
            return loaded;
        }
    }

    private Path prepareAndLoad(Class<?> nativeClass, Consumer<String> systemLoad) {
        String arch = platform.property("os.arch");
        BundledDll dll = platform.isWindows() ? platform.bundled(arch) : null;
        if (dll == null) {
            throw new UnsatisfiedLinkError("pluvenor.dll is for Windows on os.arch x86 (the x86 DLL) or amd64 (the x64"
                    + " DLL); this JVM runs " + platform.property("os.name") + " on os.arch " + arch);
        }
        List<String> refusals = new ArrayList<>();
        Path inPlace = dllFile != null ? dllFile.toAbsolutePath() : dll.fileOrNull();
        if (inPlace != null) {
            String refused = loadInPlace(inPlace, dll, systemLoad);
            if (refused == null) {
                return inPlace;
            }
            refusals.add(inPlace + " (the DLL itself): " + refused);
        }
        for (CandidateFolders.Candidate candidate : CandidateFolders.of(applicationFolder, platform)) {
            Path[] loaded = {null};
            String refused;
            try {
                refused = candidate.missing != null ? candidate.missing
                        : loadCopy(candidate, dll, systemLoad, loaded);
            } catch (IOException jarUnusable) {
                throw failure(nativeClass, dll, refusals, jarUnusable.getMessage());
            }
            if (refused == null) {
                return loaded[0];
            }
            refusals.add(candidate.name() + ": " + refused);
        }
        throw failure(nativeClass, dll, refusals, null);
    }

    private String loadInPlace(Path file, BundledDll dll, Consumer<String> systemLoad) {
        if (!platform.canEncode(file.toString())) {
            return cannotEncode();
        }
        byte[] ours;
        try {
            ours = dll.bytes();
        } catch (IOException jarUnusable) {
            return jarUnusable.getMessage();
        }
        try (HeldFile held = HeldFile.open(file)) {
            String notOurs = held.whyNotOurImage(ours);
            if (notOurs != null) {
                return "not this build's DLL: " + notOurs;
            }
            return systemLoad(systemLoad, file);
        } catch (IOException unreadable) {
            return "cannot be read: " + unreadable;
        }
    }

    private String loadCopy(CandidateFolders.Candidate candidate, BundledDll dll, Consumer<String> systemLoad,
            Path[] loaded) throws IOException {
        Path folder = candidate.folder;
        String name = "pluvenor-" + dll.arch + "-" + dll.sha256;
        if (!platform.canEncode(folder.resolve(name + ".dll").toString())) {
            return cannotEncode();
        }
        if (!Files.isDirectory(folder)) {
            try {
                if (candidate.own) {
                    platform.createPrivateFolder(folder);
                } else {
                    Files.createDirectories(folder);
                }
            } catch (FileAlreadyExistsException madeMeanwhile) {
                // By another JVM of this user, or by someone else: the check below tells.
            } catch (IOException | SecurityException | UnsupportedOperationException refused) {
                return "not writable: cannot be made (" + refused + ")";
            }
        }
        String othersCanWrite = platform.whyOthersCanWrite(folder);
        if (othersCanWrite != null) {
            return "another user can write into it: " + othersCanWrite;
        }
        for (int index = 0; index < NAMES_PER_FOLDER; index++) {
            Path target = folder.resolve(index == 0 ? name + ".dll" : name + "-" + index + ".dll");
            String refused = placeAndLoad(target, dll, systemLoad);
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

    private static final String HELD_BY_ANOTHER_CLASS_LOADER = "held by another class loader";

    /** Loads TARGET once it holds this build's DLL, putting it there first when it does not. */
    private String placeAndLoad(Path target, BundledDll dll, Consumer<String> systemLoad) throws IOException {
        String problem = null;
        byte[] ours = dll.bytes();
        for (int attempt = 0; attempt < PLACING_ATTEMPTS; attempt++) {
            try (HeldFile held = HeldFile.open(target)) {
                String notOurs = held.whyNotExactly(ours);
                if (notOurs == null) {
                    return systemLoad(systemLoad, target);
                }
                problem = "not this build's DLL: " + notOurs;
            } catch (NoSuchFileException absent) {
                // Placed below.
            } catch (IOException unopenable) {
                problem = "its copy cannot be opened (" + unopenable + ")";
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

    private UnsatisfiedLinkError failure(Class<?> nativeClass, BundledDll dll, List<String> refusals, String cause) {
        StringBuilder message = new StringBuilder("pluvenor.dll (" + dll.arch + ", SHA-256 " + dll.sha256
                + ") could not be loaded for " + nativeClass.getName());
        if (cause != null) {
            message.append(": ").append(cause);
        }
        if (!refusals.isEmpty()) {
            message.append("; every place was refused:");
            for (String refusal : refusals) {
                message.append("\n  ").append(refusal);
            }
        }
        return new UnsatisfiedLinkError(message.toString());
    }
}
