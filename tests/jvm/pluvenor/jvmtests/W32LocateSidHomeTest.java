package pluvenor.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import pluvenor.standin.StandinRegistry;
import velmor.drevis.xub.xubl.XublNativeException;

class W32LocateSidHomeTest extends RegistryTest {
    @BeforeEach
    void aServiceOfAnotherProgram() {
        StandinRegistry.addKey("Spooler");
    }

    /** Services a case puts in the registry. */
    interface Registry {
        void fill();
    }

    static Arguments returns(String name, Registry registry, String... expected) {
        return Arguments.of(name, registry, expected);
    }

    static Stream<Arguments> arrayCases() {
        char[] longName = new char[130];
        Arrays.fill(longName, 'A');
        return Stream.of(
                returns("noMatchingServiceGivesAnEmptyArray", () -> {
                    StandinRegistry.addService("velmorservicePROD1", "c:\\apps\\home1\\bin\\svc.exe");
                    StandinRegistry.addService("VELMORSERVICEPROD2", "c:\\apps\\home2\\bin\\svc.exe");
                }),
                returns("oneServiceGivesItsSidAndUpperCaseHome", () ->
                        StandinRegistry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1"),
                        "PROD1", "C:\\APPS\\HOME1"),
                // "VelmorQMXServiceC" sorts ahead of "VelmorServiceA" in the registry.
                returns("qmxServicesComeAfterAllVelmorServicesWhateverTheEnumerationOrder", () -> {
                    StandinRegistry.addService("VelmorServiceB", "c:\\b\\bin\\b.exe");
                    StandinRegistry.addService("VelmorQMXServiceC", "c:\\c\\bin\\c.exe");
                    StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
                }, "A", "C:\\A", "B", "C:\\B", "C", "C:\\C"),
                returns("bareServicePrefixGivesAnEmptySid", () ->
                        StandinRegistry.addService("VelmorService", "c:\\v\\bin\\v.exe"),
                        "", "C:\\V"),
                returns("duplicateSidsAndHomesAreAllReported", () -> {
                    StandinRegistry.addService("VelmorServiceX", "c:\\same\\bin\\a.exe");
                    StandinRegistry.addService("VelmorQMXServiceX", "C:\\Same\\Bin\\b.exe");
                }, "X", "C:\\SAME", "X", "C:\\SAME"),
                returns("servicesWithoutImagePathAreLeftOutAndTheRestKept", () -> {
                    StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
                    StandinRegistry.addKey("VelmorServiceB");
                    StandinRegistry.addService("VelmorServiceC", "c:\\c\\bin\\c.exe");
                }, "A", "C:\\A", "C", "C:\\C"),
                returns("servicesAfterAnOverlongForeignNameAreStillFound", () -> {
                    StandinRegistry.addKey(new String(longName));
                    StandinRegistry.addService("VelmorServiceZ", "c:\\z\\bin\\z.exe");
                }, "Z", "C:\\Z"),
                returns("expandableImagePathIsTakenUnexpanded", () ->
                        StandinRegistry.addService("VelmorServiceE", StandinRegistry.REG_EXPAND_SZ,
                                StandinRegistry.terminated("%SystemRoot%\\apps\\bin\\x.exe")),
                        "E", "%SYSTEMROOT%\\APPS"),
                returns("nonAsciiNamesAndPathsArriveAsTheirCharacters", () ->
                        StandinRegistry.addService("VelmorServiceCaf\u00e9\u20ac", "c:\\caf\u00e9\\\u20ac\\bin\\x.exe"),
                        "Caf\u00e9\u20ac", "C:\\CAF\u00e9\\\u20ac"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("arrayCases")
    void javaGetsTheArray(String name, Registry registry, String[] expected) throws Exception {
        registry.fill();
        assertArrayEquals(expected, call());
    }

    static Stream<Arguments> raisingCases() {
        return Stream.of(
                Arguments.of("servicesKeyThatCannotBeOpenedRaisesGetAllServices", (Registry) () -> {
                    StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
                    StandinRegistry.failOpen(StandinRegistry.SERVICES, StandinRegistry.ERROR_ACCESS_DENIED);
                }, "PluvenorGetAllServicesException"),
                Arguments.of("imagePathWithoutBinRaisesUnexpectedImagePathEvenAmongGoodOnes", (Registry) () -> {
                    StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
                    StandinRegistry.addService("VelmorServiceB", "c:\\tools\\binaries\\b.exe");
                    StandinRegistry.addService("VelmorServiceC", "c:\\c\\bin\\c.exe");
                }, "PluvenorUnexpectedImagePathException"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("raisingCases")
    void javaGetsTheException(String name, Registry registry, String messageKey) {
        registry.fill();
        XublNativeException raised = assertThrows(XublNativeException.class, W32LocateSidHomeTest::call);
        assertEquals(messageKey, raised.getMessage());
    }

    @Test
    void servicesWhoseKeyCannotBeOpenedAreLeftOutAndTheRestKept() throws Exception {
        String keyD = StandinRegistry.SERVICES + "\\VelmorServiceD";
        assumeTrue(StandinRegistry.canFailOpen(keyD),
                "Wine enforces no registry ACLs: one service's key cannot be made unreadable there");
        StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
        StandinRegistry.addService("VelmorServiceD", "c:\\d\\bin\\d.exe");
        StandinRegistry.failOpen(keyD, StandinRegistry.ERROR_ACCESS_DENIED);
        assertArrayEquals(new String[] {"A", "C:\\A"}, call());
    }
}
