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
     * they stay safe for the JVM's life; each check costs milliseconds.
     */
    private static final Set<Path> SAFE = java.util.Collections.newSetFromMap(
            new java.util.concurrent.ConcurrentHashMap<Path, Boolean>());

    static String whyOthersCanWrite(Path folder) {
        if (SAFE.contains(folder)) {
            return null;
        }
        String why = checkWhoCanWrite(folder);
        if (why == null) {
            SAFE.add(folder);
        }
        return why;
    }

    private static String checkWhoCanWrite(Path folder) {
        try {
            AclFileAttributeView acl = Files.getFileAttributeView(folder, AclFileAttributeView.class);
            if (acl != null) {
                return fromAcl(acl);
            }
            PosixFileAttributeView posix = Files.getFileAttributeView(folder, PosixFileAttributeView.class);
            if (posix != null) {
                return fromMode(posix.readAttributes());
            }
            return "its file system tells no owner or rights";
        } catch (IOException | SecurityException | UnsupportedOperationException unreadable) {
            return "its owner and rights cannot be read (" + unreadable + ")";
        }
    }

    private static String fromAcl(AclFileAttributeView view) throws IOException {
        List<UserPrincipal> trusted = trustedPrincipals();
        UserPrincipal owner = view.getOwner();
        if (!trusted.contains(owner)) {
            return "it belongs to " + owner.getName();
        }
        for (AclEntry entry : view.getAcl()) {
            if (entry.type() != AclEntryType.ALLOW || trusted.contains(entry.principal())) {
                continue;
            }
            Set<AclEntryPermission> rights = EnumSet.noneOf(AclEntryPermission.class);
            rights.addAll(entry.permissions());
            rights.retainAll(CHANGING);
            if (!rights.isEmpty()) {
                return entry.principal().getName() + " may " + rights;
            }
        }
        return null;
    }

    private static String fromMode(PosixFileAttributes attributes) throws IOException {
        UserPrincipal me = currentUser();
        if (!attributes.owner().equals(me) && !attributes.owner().getName().equals("root")) {
            return "it belongs to " + attributes.owner().getName();
        }
        Set<PosixFilePermission> mode = attributes.permissions();
        if (mode.contains(PosixFilePermission.GROUP_WRITE) || mode.contains(PosixFilePermission.OTHERS_WRITE)) {
            return "its group or others may write (" + PosixFilePermissions.toString(mode) + ")";
        }
        return null;
    }

    static void createPrivateFolder(Path folder) throws IOException {
        if (FileSystems.getDefault().supportedFileAttributeViews().contains("posix")) {
            Files.createDirectory(folder,
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
            return;
        }
        Files.createDirectory(folder);
        AclFileAttributeView view = Files.getFileAttributeView(folder, AclFileAttributeView.class);
        if (view == null) {
            return;
        }
        // Only the trusted, explicitly: the rights a shared parent hands
        // down (Users may create files in %ProgramData%) are left behind.
        List<AclEntry> entries = new ArrayList<>();
        for (UserPrincipal principal : trustedPrincipals()) {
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

    // Looked up once: each lookup asks the system's account database.
    private static List<UserPrincipal> trustedPrincipals() throws IOException {
        List<UserPrincipal> known = trustedPrincipals;
        if (known != null) {
            return known;
        }
        List<UserPrincipal> trusted = new ArrayList<>();
        trusted.add(currentUser());
        UserPrincipalLookupService lookup = FileSystems.getDefault().getUserPrincipalLookupService();
        for (String name : TRUSTED_NAMES) {
            try {
                trusted.add(lookup.lookupPrincipalByName(name));
            } catch (IOException notOnThisMachine) {
                // Not trusted by name, then; perhaps by the system folder below.
            }
        }
        trusted.addAll(mayChangeSystemFolder());
        trustedPrincipals = trusted;
        return trusted;
    }

    /**
     * Whoever may change %SystemRoot%\System32 owns the machine anyway. Their
     * names are translated on Windows in other languages, where the lookups
     * by the English names fail: this finds them in any language.
     */
    private static List<UserPrincipal> mayChangeSystemFolder() {
        List<UserPrincipal> principals = new ArrayList<>();
        String systemRoot = System.getenv("SystemRoot");
        if (systemRoot == null) {
            return principals;
        }
        try {
            AclFileAttributeView view = Files.getFileAttributeView(
                    java.nio.file.Paths.get(systemRoot, "System32"), AclFileAttributeView.class);
            if (view == null) {
                return principals;
            }
            principals.add(view.getOwner());
            for (AclEntry entry : view.getAcl()) {
                Set<AclEntryPermission> rights = EnumSet.noneOf(AclEntryPermission.class);
                rights.addAll(entry.permissions());
                rights.retainAll(CHANGING);
                if (entry.type() == AclEntryType.ALLOW && !rights.isEmpty()
                        && !entry.flags().contains(AclEntryFlag.INHERIT_ONLY)) {
                    principals.add(entry.principal());
                }
            }
        } catch (IOException | RuntimeException unreadable) {
            // The names above only, then.
        }
        return principals;
    }

    private static UserPrincipal currentUser() throws IOException {
        return FileSystems.getDefault().getUserPrincipalLookupService()
                .lookupPrincipalByName(System.getProperty("user.name"));
    }
}
