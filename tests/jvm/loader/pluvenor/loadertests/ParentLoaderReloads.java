package pluvenor.loadertests;

import java.io.File;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.Map;
import java.util.TreeMap;

/**
 * The loader jar in the parent class loader, the application's classes in a
 * child: each of CYCLES children in turn loads through the loader and calls,
 * which answers only when the DLL is bound to the child. Then the child is
 * dropped and collected. Prints which files the children loaded.
 *
 *   ParentLoaderReloads APP_JAR CYCLES
 */
public final class ParentLoaderReloads {
    private ParentLoaderReloads() {}

    public static void main(String[] args) throws Exception {
        URL appJar = new File(args[0]).toURI().toURL();
        int cycles = Integer.parseInt(args[1]);
        Map<String, Integer> files = new TreeMap<>();
        for (int cycle = 0; cycle < cycles; cycle++) {
            URLClassLoader child = new URLClassLoader(new URL[] {appJar}, ParentLoaderReloads.class.getClassLoader());
            String loaded;
            try {
                loaded = (String) Class.forName("example.LoadThroughLoader", true, child)
                        .getMethod("loadAndCall").invoke(null);
            } catch (InvocationTargetException failed) {
                failed.getCause().printStackTrace(System.out);
                LoaderRow.fail("cycle " + cycle + ": " + failed.getCause());
                return;
            }
            files.merge(loaded, 1, Integer::sum);
            child.close();
            WeakReference<ClassLoader> collected = new WeakReference<>(child);
            child = null;
            for (int round = 0; collected.get() != null && round < 200; round++) {
                System.gc();
                Thread.sleep(5);
            }
            if (collected.get() != null) {
                LoaderRow.fail("cycle " + cycle + ": the child class loader was never collected");
            }
        }
        System.out.println("OK: " + cycles + " child class loaders each loaded and called; files loaded: " + files);
    }
}
