package pluvenor.loader;

import java.io.IOException;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.nio.file.attribute.UserPrincipalLookupService;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * Whether anyone but this user and the machine's administrators can put a
 * file into a folder or change one there: from its ACL where the file system
 * has ACLs (Windows), else from its POSIX owner and mode.
 */
final class FolderTrust {
    private FolderTrust() {}

    /** Rights that let a principal change, add or remove what the folder holds, or take it over. */
    private static final Set<AclEntryPermission> CHANGING = EnumSet.of(AclEntryPermission.WRITE_DATA,
            AclEntryPermission.APPEND_DATA, AclEntryPermission.DELETE_CHILD, AclEntryPermission.DELETE,
            AclEntryPermission.WRITE_ACL, AclEntryPermission.WRITE_OWNER);

    // Those the user trusts anyway: whoever runs as them can replace any file.
    private static final List<String> TRUSTED_NAMES = Arrays.asList("NT AUTHORITY\\SYSTEM",
            "BUILTIN\\Administrators", "NT SERVICE\\TrustedInstaller");

    /**
     * Folders found safe. Nobody else could change their rights either, so
     * they stay safe for the JVM's life; each check costs milliseconds. An
     * unsafe folder is read again each time.
     */
    private static final Set<Path> SAFE = java.util.Collections.newSetFromMap(
            new java.util.concurrent.ConcurrentHashMap<Path, Boolean>());

    /** Why another user could put a file into FOLDER or change one there, or null when none can. */
    static String whyOthersCanWrite(Path folder) {
        if (SAFE.contains(folder)) {
            return null;
        }
        String why = whyOthersCanChange(folder);
        if (why == null) {
            SAFE.add(folder);
        }
        return why;
    }

    /** The same of one file or folder, read now. */
    static String whyOthersCanChange(Path path) {
        List<UserPrincipal> trusted;
        try {
            trusted = trustedPrincipals();
        } catch (IOException | SecurityException | UnsupportedOperationException unknown) {
            return "this user, user.name " + System.getProperty("user.name") + ", cannot be looked up, so whose"
                    + " it is cannot be told (" + unknown + ")";
        }
        try {
            AclFileAttributeView acl = Files.getFileAttributeView(path, AclFileAttributeView.class);
            if (acl != null) {
                return fromAcl(acl, trusted);
            }
            PosixFileAttributeView posix = Files.getFileAttributeView(path, PosixFileAttributeView.class);
            if (posix != null) {
                return fromMode(posix.readAttributes(), trusted.get(0));
            }
            return "its file system tells no owner or rights";
        } catch (IOException | SecurityException | UnsupportedOperationException unreadable) {
            return "its owner and rights cannot be read (" + unreadable + ")";
        }
    }

    /** The ACL's answer; TRUSTED are this user and the machine's administrators. */
    static String fromAcl(AclFileAttributeView view, List<UserPrincipal> trusted) throws IOException {
        UserPrincipal owner = view.getOwner();
        if (!trusted.contains(owner)) {
            return "it belongs to " + named(owner) + ", not to this user or the administrators";
        }
        for (AclEntry entry : view.getAcl()) {
            // An inherit-only entry grants nothing on the folder itself, only on what is made in it.
            if (entry.type() != AclEntryType.ALLOW || entry.flags().contains(AclEntryFlag.INHERIT_ONLY)) {
                continue;
            }
            Set<AclEntryPermission> rights = changing(entry);
            // Asked only of a changing right: the answer may cost the read of the system folder.
            if (!rights.isEmpty() && !trusted.contains(entry.principal())) {
                return lookedUp(entry.principal())
                        ? "another user can write into it: " + entry.principal().getName() + " may " + rights
                        : named(entry.principal()) + ", may " + rights;
            }
        }
        return null;
    }

    private static Set<AclEntryPermission> changing(AclEntry entry) {
        Set<AclEntryPermission> rights = EnumSet.noneOf(AclEntryPermission.class);
        rights.addAll(entry.permissions());
        rights.retainAll(CHANGING);
        return rights;
    }

    private static String fromMode(PosixFileAttributes attributes, UserPrincipal me) {
        UserPrincipal owner = attributes.owner();
        if (!owner.equals(me) && !owner.getName().equals("root")) {
            return "it belongs to " + named(owner) + ", not to this user or root";
        }
        Set<PosixFilePermission> mode = attributes.permissions();
        if (mode.contains(PosixFilePermission.GROUP_WRITE) || mode.contains(PosixFilePermission.OTHERS_WRITE)) {
            return "another user can write into it: its group or others may write ("
                    + PosixFilePermissions.toString(mode) + ")";
        }
        return null;
    }

    /**
     * Whether the system could name the principal: an account it cannot look
     * up comes back as its SID (Windows) or its number (POSIX).
     */
    static boolean lookedUp(UserPrincipal principal) {
        String name = principal.getName();
        return !name.matches("S-1(-[0-9]+)+") && !name.matches("[0-9]+");
    }

    private static String named(UserPrincipal principal) {
        return principal.getName() + (lookedUp(principal) ? "" : ", a user or group that cannot be looked up");
    }

    static void createPrivateFolder(Path folder) throws IOException {
        if (FileSystems.getDefault().supportedFileAttributeViews().contains("posix")) {
            Files.createDirectory(folder,
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
            return;
        }
        Files.createDirectory(folder);
        AclFileAttributeView view = Files.getFileAttributeView(folder, AclFileAttributeView.class);
        if (view != null) {
            restrictToTrusted(view, trustedPrincipals());
        }
    }

    /**
     * Only the trusted, explicitly: the rights a shared parent hands down
     * (Users may create files in %ProgramData%) are left behind.
     */
    static void restrictToTrusted(AclFileAttributeView view, List<UserPrincipal> trusted) throws IOException {
        List<AclEntry> entries = new ArrayList<>();
        for (UserPrincipal principal : trusted) {
            entries.add(AclEntry.newBuilder()
                    .setType(AclEntryType.ALLOW)
                    .setPrincipal(principal)
                    .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                    .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT)
                    .build());
        }
        view.setAcl(entries);
    }

    private static volatile List<UserPrincipal> trustedPrincipals;

    // Looked up once: each lookup asks the system's account database. This user comes first.
    private static List<UserPrincipal> trustedPrincipals() throws IOException {
        List<UserPrincipal> known = trustedPrincipals;
        if (known != null) {
            return known;
        }
        List<UserPrincipal> named = new ArrayList<>();
        named.add(currentUser());
        UserPrincipalLookupService lookup = FileSystems.getDefault().getUserPrincipalLookupService();
        for (String name : TRUSTED_NAMES) {
            try {
                named.add(lookup.lookupPrincipalByName(name));
            } catch (IOException notOnThisMachine) {
                // Not trusted by name, then; perhaps by the system folder below.
            }
        }
        known = new Trusted(named, null);
        trustedPrincipals = known;
        return known;
    }

    /**
     * The principals found by name, then those of the system folder (or of
     * MORE, when given), read only once a principal is none of the former: in
     * a fresh JVM that read costs more than the rest of a folder's check.
     */
    static final class Trusted extends java.util.AbstractList<UserPrincipal> {
        private final List<UserPrincipal> named;
        private final java.util.function.Supplier<List<UserPrincipal>> more;
        private volatile List<UserPrincipal> all;

        // MORE is null for the system folder's own: a lambda would cost a fresh JVM a class.
        Trusted(List<UserPrincipal> named, java.util.function.Supplier<List<UserPrincipal>> more) {
            this.named = named;
            this.more = more;
        }

        @Override
        public boolean contains(Object principal) {
            return named.contains(principal) || all().contains(principal);
        }

        @Override
        public UserPrincipal get(int index) {
            return index < named.size() ? named.get(index) : all().get(index);
        }

        @Override
        public int size() {
            return all().size();
        }

        private List<UserPrincipal> all() {
            List<UserPrincipal> known = all;
            if (known == null) {
                known = new ArrayList<>(named);
                known.addAll(more != null ? more.get() : mayChangeSystemFolder());
                all = known;
            }
            return known;
        }
    }

    /**
     * Whoever may change %SystemRoot%\System32 owns the machine anyway. Their
     * names are translated on Windows in other languages, where the lookups
     * by the English names fail: this finds them in any language.
     */
    private static List<UserPrincipal> mayChangeSystemFolder() {
        String systemRoot = System.getenv("SystemRoot");
        if (systemRoot == null) {
            return new ArrayList<>();
        }
        try {
            AclFileAttributeView view = Files.getFileAttributeView(
                    java.nio.file.Paths.get(systemRoot, "System32"), AclFileAttributeView.class);
            return view == null ? new ArrayList<UserPrincipal>() : mayChange(view);
        } catch (IOException | RuntimeException unreadable) {
            // The names above only, then.
            return new ArrayList<>();
        }
    }

    /**
     * The owner, and whoever an allow entry gives a changing right over the
     * folder itself: an inherit-only entry (CREATOR OWNER's) stands for
     * whoever makes something there, not for a principal that may change it.
     */
    static List<UserPrincipal> mayChange(AclFileAttributeView view) throws IOException {
        List<UserPrincipal> principals = new ArrayList<>();
        principals.add(view.getOwner());
        for (AclEntry entry : view.getAcl()) {
            if (entry.type() == AclEntryType.ALLOW && !changing(entry).isEmpty()
                    && !entry.flags().contains(AclEntryFlag.INHERIT_ONLY)) {
                principals.add(entry.principal());
            }
        }
        return principals;
    }

    private static UserPrincipal currentUser() throws IOException {
        return FileSystems.getDefault().getUserPrincipalLookupService()
                .lookupPrincipalByName(System.getProperty("user.name"));
    }
}
