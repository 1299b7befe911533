package pluvenor.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import pluvenor.standin.StandinRegistry;
import velmor.drevis.xub.xubl.XublNativeException;

/**
 * Names and ImagePaths in any script and of any length the registry allows,
 * on an English (Windows-1252) machine: Java gets each key's own text.
 */
class OwnTextTest extends RegistryTest {
    /** Name and ImagePath pairs; a null ImagePath makes a key without one. */
    static Arguments gives(String label, String[] services, String... expected) {
        return Arguments.of(label, services, expected);
    }

    static String[] services(String... nameAndImagePath) {
        return nameAndImagePath;
    }

    static String repeat(String text, int times) {
        return new String(new char[times]).replace("\0", text);
    }

    static Stream<Arguments> cases() {
        String japanese60 = repeat("\u30c6\u30b9", 30);
        return Stream.of(
                gives("polishUserFolder", services("VelmorServiceL", "c:\\users\\\u0142ukasz\\velmor\\bin\\x.exe"),
                        "L", "C:\\USERS\\\u0142UKASZ\\VELMOR"),
                gives("turkishFolders", services("VelmorServiceT", "c:\\kullan\u0131c\u0131lar\\\u015fule\\bin\\x.exe"),
                        "T", "C:\\KULLAN\u0131C\u0131LAR\\\u015fULE"),
                gives("czechFolders", services("VelmorServiceC", "c:\\u\u017eivatel\u00e9\\ji\u0159\u00ed\\bin\\x.exe"),
                        "C", "C:\\U\u017eIVATEL\u00e9\\JI\u0159\u00ed"),
                gives("japaneseFolder", services("VelmorServiceJ", "C:\\\u30c6\u30b9\u30c8\\bin\\x.exe"),
                        "J", "C:\\\u30c6\u30b9\u30c8"),
                gives("japaneseName", services("VelmorService\u30c6\u30b9\u30c8", "c:\\t\\bin\\t.exe"),
                        "\u30c6\u30b9\u30c8", "C:\\T"),
                gives("fullwidthBesideAsciiTwin",
                        services("VelmorServiceB", "c:\\b\\bin\\b.exe", "VelmorService\uff22", "c:\\fb\\bin\\b.exe"),
                        "B", "C:\\B", "\uff22", "C:\\FB"),
                gives("fullwidthAlone", services("VelmorService\uff22", "c:\\fb\\bin\\b.exe"), "\uff22", "C:\\FB"),
                gives("nameOf140Characters", services("VelmorService" + repeat("n", 127), "c:\\n\\bin\\n.exe"),
                        repeat("n", 127), "C:\\N"),
                gives("japaneseNameOf73Characters", services("VelmorService" + japanese60, "c:\\j\\bin\\j.exe"),
                        japanese60, "C:\\J"),
                gives("nameOf255Characters", services("VelmorService" + repeat("n", 242), "c:\\n\\bin\\n.exe"),
                        repeat("n", 242), "C:\\N"),
                gives("loneSurrogatesInNameAndPath",
                        services("VelmorService\ud800x", "c:\\\udc00\\bin\\x.exe", "VelmorServiceY\udbff",
                                "c:\\y\ud800\\bin\\x.exe"),
                        "Y\udbff", "C:\\Y\ud800", "\ud800x", "C:\\\udc00"),
                gives("imagePathOf300Characters",
                        services("VelmorServiceP", "c:\\" + repeat("p", 280) + "\\bin\\x.exe -a"),
                        "P", "C:\\" + repeat("P", 280)),
                gives("fullwidthBesideAnotherCaseOfItsTwin",
                        services("velmorserviceX", "c:\\other\\bin\\x.exe", "VelmorService\uff38", "c:\\own\\bin\\x.exe"),
                        "\uff38", "C:\\OWN"),
                gives("fullwidthWithoutImagePathBesideAnotherCaseOfItsTwin",
                        services("velmorserviceX", "c:\\other\\bin\\x.exe", "VelmorService\uff38", null)),
                gives("fullwidthPrefixLetterIsNotOurs",
                        services("velmorServiceX", "c:\\other\\bin\\x.exe", "\uff36elmorServiceX", "c:\\own\\bin\\x.exe")),
                gives("anotherKeysBadPathIsNotOurs",
                        services("VelmorServiceA", "c:\\a\\bin\\a.exe", "velmorserviceOld", "c:\\old\\old.exe",
                                "VelmorService\uff2fld", "c:\\own\\bin\\x.exe"),
                        "A", "C:\\A", "\uff2fld", "C:\\OWN"));
    }

    static void fill(String[] services) {
        for (int i = 0; i < services.length; i += 2) {
            if (services[i + 1] == null) {
                StandinRegistry.addKey(services[i]);
            } else {
                StandinRegistry.addService(services[i], services[i + 1]);
            }
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void javaGetsEachKeysOwnText(String label, String[] services, String[] expected) throws Exception {
        fill(services);
        assertArrayEquals(expected, RegistryTest.call());
    }

    @Test
    void aKeyNameOf256CharactersIsRefusedAsWindowsRefusesIt() {
        assertThrows(IllegalStateException.class, () -> StandinRegistry.addKey("VelmorService" + repeat("n", 243)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void aKeyOfItsOwnWithoutBinStillRaises(String label, String[] services, String[] expected) {
        fill(services);
        StandinRegistry.addService("VelmorService\uff2fwn", "c:\\own\\x.exe");
        XublNativeException raised = assertThrows(XublNativeException.class, W32LocateSidHomeTest::call);
        assertEquals("PluvenorUnexpectedImagePathException", raised.getMessage());
    }
}
