package pluvenor.demo;

import pluvenor.standin.StandinRegistry;
import velmor.install.prereqs.util.W32LocateSidNative;

/** Calls the native method once against a few sample services and prints what Java receives. */
public final class SampleRun {
    public static void main(String[] args) throws Exception {
        StandinRegistry.reset();
        StandinRegistry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
        StandinRegistry.addService("VelmorServiceSales", "\"D:\\Velmor\\Sales\\Bin\\VelmorSvc.exe\" Sales");
        StandinRegistry.addService("VelmorQMXServiceINST2", "e:\\qmx\\inst2\\bin\\qmxsvc.exe");
        StandinRegistry.addService("Spooler", "C:\\Windows\\System32\\spoolsv.exe");

        String[] pairs = W32LocateSidNative.w32LocateSidHome();
        System.out.println("w32LocateSidHome returned " + pairs.length / 2 + " SID/home pairs:");
        for (int i = 0; i < pairs.length; i += 2) {
            System.out.println("  SID " + pairs[i] + "  home " + pairs[i + 1]);
        }
    }
}
