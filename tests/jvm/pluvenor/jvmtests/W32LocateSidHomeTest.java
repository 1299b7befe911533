package pluvenor.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.Arrays;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import pluvenor.standin.StandinRegistry;
import velmor.drevis.xub.xubl.XublNativeException;
import velmor.install.prereqs.util.W32LocateSidNative;

class W32LocateSidHomeTest {
    @BeforeAll
    static void loadLibrary() {
        System.loadLibrary("pluvenor");
    }

    @BeforeEach
    void emptyRegistry() {
        StandinRegistry.reset();
        StandinRegistry.addKey("Spooler");
    }

    // On Windows the keys live on in the machine's registry.
    @AfterAll
    static void removeTheKeysMade() {
        StandinRegistry.reset();
    }

    static String[] call() throws XublNativeException {
        String[] result = W32LocateSidNative.w32LocateSidHome();
        expectHandlesClosed();
        return result;
    }

    // Windows counts no registry handles for us (openHandleCount is -1 there).
    static void expectHandlesClosed() {
        long open = StandinRegistry.openHandleCount();
        if (open >= 0) {
            assertEquals(0, open, "registry handles left open");
        }
    }

    @Test
    void noMatchingServiceGivesAnEmptyArray() throws Exception {
        StandinRegistry.addService("velmorservicePROD1", "c:\\apps\\home1\\bin\\svc.exe");
        StandinRegistry.addService("VELMORSERVICEPROD2", "c:\\apps\\home2\\bin\\svc.exe");
        assertArrayEquals(new String[0], call());
    }

    @Test
    void oneServiceGivesItsSidAndUpperCaseHome() throws Exception {
        StandinRegistry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
        assertArrayEquals(new String[] {"PROD1", "C:\\APPS\\HOME1"}, call());
    }

    @Test
    void qmxServicesComeAfterAllVelmorServicesWhateverTheEnumerationOrder() throws Exception {
        // "VelmorQMXServiceC" sorts ahead of "VelmorServiceA" in the registry.
        StandinRegistry.addService("VelmorServiceB", "c:\\b\\bin\\b.exe");
        StandinRegistry.addService("VelmorQMXServiceC", "c:\\c\\bin\\c.exe");
        StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
        assertArrayEquals(new String[] {"A", "C:\\A", "B", "C:\\B", "C", "C:\\C"}, call());
    }

    @Test
    void bareServicePrefixGivesAnEmptySid() throws Exception {
        StandinRegistry.addService("VelmorService", "c:\\v\\bin\\v.exe");
        assertArrayEquals(new String[] {"", "C:\\V"}, call());
    }

    @Test
    void duplicateSidsAndHomesAreAllReported() throws Exception {
        StandinRegistry.addService("VelmorServiceX", "c:\\same\\bin\\a.exe");
        StandinRegistry.addService("VelmorQMXServiceX", "C:\\Same\\Bin\\b.exe");
        assertArrayEquals(new String[] {"X", "C:\\SAME", "X", "C:\\SAME"}, call());
    }

    @Test
    void servicesWithoutImagePathAreLeftOutAndTheRestKept() throws Exception {
        StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
        StandinRegistry.addKey("VelmorServiceB");
        StandinRegistry.addService("VelmorServiceC", "c:\\c\\bin\\c.exe");
        assertArrayEquals(new String[] {"A", "C:\\A", "C", "C:\\C"}, call());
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

    @Test
    void servicesAfterAnOverlongForeignNameAreStillFound() throws Exception {
        char[] longName = new char[130];
        Arrays.fill(longName, 'A');
        StandinRegistry.addKey(new String(longName));
        StandinRegistry.addService("VelmorServiceZ", "c:\\z\\bin\\z.exe");
        assertArrayEquals(new String[] {"Z", "C:\\Z"}, call());
    }

    @Test
    void expandableImagePathIsTakenUnexpanded() throws Exception {
        StandinRegistry.addService("VelmorServiceE", StandinRegistry.REG_EXPAND_SZ,
                StandinRegistry.terminated("%SystemRoot%\\apps\\bin\\x.exe"));
        assertArrayEquals(new String[] {"E", "%SYSTEMROOT%\\APPS"}, call());
    }

    @Test
    void nonAsciiNamesAndPathsArriveAsTheirCharacters() throws Exception {
        StandinRegistry.addService("VelmorServiceCaf\u00e9\u20ac", "c:\\caf\u00e9\\\u20ac\\bin\\x.exe");
        assertArrayEquals(new String[] {"Caf\u00e9\u20ac", "C:\\CAF\u00e9\\\u20ac"}, call());
    }

    @Test
    void servicesKeyThatCannotBeOpenedRaisesGetAllServices() {
        StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
        StandinRegistry.failOpen(StandinRegistry.SERVICES, StandinRegistry.ERROR_ACCESS_DENIED);
        XublNativeException raised = assertThrows(XublNativeException.class, W32LocateSidHomeTest::call);
        assertEquals("PluvenorGetAllServicesException", raised.getMessage());
    }

    @Test
    void imagePathWithoutBinRaisesUnexpectedImagePathEvenAmongGoodOnes() {
        StandinRegistry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
        StandinRegistry.addService("VelmorServiceB", "c:\\tools\\binaries\\b.exe");
        StandinRegistry.addService("VelmorServiceC", "c:\\c\\bin\\c.exe");
        XublNativeException raised = assertThrows(XublNativeException.class, W32LocateSidHomeTest::call);
        assertEquals("PluvenorUnexpectedImagePathException", raised.getMessage());
    }
}
