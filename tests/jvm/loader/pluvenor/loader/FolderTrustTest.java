package pluvenor.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The folder check's reading of a Windows ACL, which Wine cannot show (it
 * keeps none, and shows Everyone's entry as the Unix mode): folders of the
 * test's making, in memory.
 */
class FolderTrustTest {
    static final UserPrincipal ME = principal("EXAMPLE\\tester");
    static final UserPrincipal SYSTEM = principal("NT AUTHORITY\\SYSTEM");
    static final UserPrincipal ADMINISTRATORS = principal("BUILTIN\\Administrators");
    static final UserPrincipal TRUSTED_INSTALLER = principal("NT SERVICE\\TrustedInstaller");
    static final UserPrincipal USERS = principal("BUILTIN\\Users");
    static final UserPrincipal EVERYONE = principal("Everyone");
    static final UserPrincipal CREATOR_OWNER = principal("CREATOR OWNER");
    static final UserPrincipal UNKNOWN = principal("S-1-5-21-1004336348-1177238915-682003330-1001");
    static final List<UserPrincipal> TRUSTED = Arrays.asList(ME, SYSTEM, ADMINISTRATORS);

    /** One folder's ACL each, beside this user's and SYSTEM's full rights, and what the check says of it. */
    enum Folder {
        ONLY_THE_TRUSTED(null, null),
        USERS_MAY_READ_AND_RUN(allow(USERS, AclEntryPermission.READ_DATA, AclEntryPermission.EXECUTE,
                AclEntryPermission.READ_ACL, AclEntryPermission.READ_ATTRIBUTES, AclEntryPermission.SYNCHRONIZE),
                null),
        USERS_MAY_ADD_FILES(allow(USERS, AclEntryPermission.ADD_FILE), "BUILTIN\\Users may [WRITE_DATA]"),
        USERS_MAY_ADD_FOLDERS(allow(USERS, AclEntryPermission.ADD_SUBDIRECTORY), "may [APPEND_DATA]"),
        USERS_MAY_DELETE_CHILDREN(allow(USERS, AclEntryPermission.DELETE_CHILD), "may [DELETE_CHILD]"),
        USERS_MAY_DELETE_IT(allow(USERS, AclEntryPermission.DELETE), "may [DELETE]"),
        USERS_MAY_CHANGE_ITS_ACL(allow(USERS, AclEntryPermission.WRITE_ACL), "may [WRITE_ACL]"),
        USERS_MAY_TAKE_IT_OVER(allow(USERS, AclEntryPermission.WRITE_OWNER), "may [WRITE_OWNER]"),
        EVERYONE_DENIED_WRITING(entry(AclEntryType.DENY, EVERYONE, EnumSet.allOf(AclEntryPermission.class)), null),
        EVERYONE_AUDITED(entry(AclEntryType.AUDIT, EVERYONE, EnumSet.allOf(AclEntryPermission.class)), null),
        CREATOR_OWNER_INHERIT_ONLY(inheritOnly(CREATOR_OWNER), null),
        AN_ACCOUNT_NOBODY_CAN_LOOK_UP(allow(UNKNOWN, AclEntryPermission.WRITE_DATA),
                UNKNOWN.getName() + ", a user or group that cannot be looked up, may [WRITE_DATA]"),
        OWNED_BY_USERS(null, "it belongs to BUILTIN\\Users, not to this user or the administrators"),
        OWNED_BY_AN_ACCOUNT_NOBODY_CAN_LOOK_UP(null,
                "it belongs to " + UNKNOWN.getName() + ", a user or group that cannot be looked up, not to");

        final AclEntry extra;
        final String refusal;

        Folder(AclEntry extra, String refusal) {
            this.extra = extra;
            this.refusal = refusal;
        }

        UserPrincipal owner() {
            return this == OWNED_BY_USERS ? USERS : this == OWNED_BY_AN_ACCOUNT_NOBODY_CAN_LOOK_UP ? UNKNOWN : ME;
        }
    }

    @ParameterizedTest
    @EnumSource(Folder.class)
    void refusesAFolderOnlyWhenSomeoneElseMayChangeIt(Folder folder) throws IOException {
        List<AclEntry> acl = new ArrayList<>();
        acl.add(allow(ME, AclEntryPermission.values()));
        acl.add(allow(SYSTEM, AclEntryPermission.values()));
        if (folder.extra != null) {
            acl.add(folder.extra);
        }
        String refusal = FolderTrust.fromAcl(new InMemoryAcl(folder.owner(), acl), TRUSTED);
        if (folder.refusal == null) {
            assertNull(refusal);
        } else {
            assertTrue(refusal != null && refusal.contains(folder.refusal), String.valueOf(refusal));
            if (folder.name().endsWith("NOBODY_CAN_LOOK_UP")) {
                assertTrue(!refusal.contains("another user"), "not said to be a user: " + refusal);
            }
        }
    }

    /**
     * Whoever may change System32 is trusted in any language; the owner and
     * those with a changing right on it, not those inheriting one or denied.
     */
    @Test
    void trustsWhoeverMayChangeTheSystemFolderItself() throws IOException {
        UserPrincipal denied = principal("EXAMPLE\\denied");
        List<AclEntry> system32 = Arrays.asList(
                allow(SYSTEM, AclEntryPermission.WRITE_DATA, AclEntryPermission.READ_DATA),
                allow(ADMINISTRATORS, AclEntryPermission.DELETE_CHILD),
                allow(USERS, AclEntryPermission.READ_DATA, AclEntryPermission.EXECUTE),
                inheritOnly(CREATOR_OWNER),
                entry(AclEntryType.DENY, denied, EnumSet.allOf(AclEntryPermission.class)));
        assertEquals(Arrays.asList(TRUSTED_INSTALLER, SYSTEM, ADMINISTRATORS),
                FolderTrust.mayChange(new InMemoryAcl(TRUSTED_INSTALLER, system32)));
    }

    /** Those of the system folder are trusted beside the named, and the private folder's ACL names them all. */
    @Test
    void trustsTheSystemFoldersPrincipalsBesideTheNamedOnes() throws IOException {
        List<UserPrincipal> trusted = new FolderTrust.Trusted(Arrays.asList(ME, SYSTEM),
                () -> Arrays.asList(TRUSTED_INSTALLER, ADMINISTRATORS));
        assertNull(FolderTrust.fromAcl(new InMemoryAcl(TRUSTED_INSTALLER, Arrays.asList(
                allow(ME, AclEntryPermission.values()), allow(ADMINISTRATORS, AclEntryPermission.WRITE_DATA))),
                trusted));
        String refusal = FolderTrust.fromAcl(
                new InMemoryAcl(ME, Arrays.asList(allow(USERS, AclEntryPermission.ADD_FILE))), trusted);
        assertTrue(refusal != null && refusal.contains("BUILTIN\\Users may [WRITE_DATA]"), String.valueOf(refusal));
        InMemoryAcl folder = new InMemoryAcl(ME, Collections.<AclEntry>emptyList());
        FolderTrust.restrictToTrusted(folder, trusted);
        List<UserPrincipal> given = new ArrayList<>();
        for (AclEntry entry : folder.written.get(0)) {
            given.add(entry.principal());
        }
        assertEquals(Arrays.asList(ME, SYSTEM, TRUSTED_INSTALLER, ADMINISTRATORS), given);
    }

    @Test
    void givesThePrivateFolderTheTrustedAloneWithFullInheritedRights() throws IOException {
        InMemoryAcl folder = new InMemoryAcl(ME, Arrays.asList(allow(USERS, AclEntryPermission.ADD_FILE)));
        FolderTrust.restrictToTrusted(folder, TRUSTED);
        assertEquals(1, folder.written.size(), "the ACL is set once");
        List<UserPrincipal> given = new ArrayList<>();
        for (AclEntry entry : folder.written.get(0)) {
            given.add(entry.principal());
            assertEquals(AclEntryType.ALLOW, entry.type());
            assertEquals(EnumSet.allOf(AclEntryPermission.class), entry.permissions());
            assertEquals(EnumSet.of(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT), entry.flags());
        }
        assertEquals(TRUSTED, given);
        assertNull(FolderTrust.fromAcl(folder, TRUSTED), "the private folder passes its own check");
    }

    static AclEntry allow(UserPrincipal who, AclEntryPermission... rights) {
        return entry(AclEntryType.ALLOW, who, EnumSet.copyOf(Arrays.asList(rights)));
    }

    static AclEntry entry(AclEntryType type, UserPrincipal who, Set<AclEntryPermission> rights) {
        return AclEntry.newBuilder().setType(type).setPrincipal(who).setPermissions(rights).build();
    }

    /** CREATOR OWNER's entry in System32 and in most folders: full rights for whoever makes something there. */
    static AclEntry inheritOnly(UserPrincipal who) {
        return AclEntry.newBuilder().setType(AclEntryType.ALLOW).setPrincipal(who)
                .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                .setFlags(AclEntryFlag.INHERIT_ONLY, AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT)
                .build();
    }

    static UserPrincipal principal(String name) {
        return new UserPrincipal() {
            @Override
            public String getName() {
                return name;
            }

            @Override
            public String toString() {
                return name;
            }
        };
    }

    /** A folder's owner and ACL, recording each ACL written to it. */
    static final class InMemoryAcl implements AclFileAttributeView {
        private UserPrincipal owner;
        private List<AclEntry> acl;
        final List<List<AclEntry>> written = new ArrayList<>();

        InMemoryAcl(UserPrincipal owner, List<AclEntry> acl) {
            this.owner = owner;
            this.acl = new ArrayList<>(acl);
        }

        @Override
        public String name() {
            return "acl";
        }

        @Override
        public UserPrincipal getOwner() {
            return owner;
        }

        @Override
        public void setOwner(UserPrincipal owner) {
            this.owner = owner;
        }

        @Override
        public List<AclEntry> getAcl() {
            return Collections.unmodifiableList(acl);
        }

        @Override
        public void setAcl(List<AclEntry> acl) {
            this.acl = new ArrayList<>(acl);
            written.add(this.acl);
        }
    }
}
