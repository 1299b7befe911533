package pluvenor.loader;

import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * One of several JVMs that prepare the same copy at once: waits for the
 * wall-clock millisecond START, loads through a TestMachine in WORK and
 * prints the file it loaded.
 *
 *   RaceProbe WORK START
 */
public final class RaceProbe {
    private RaceProbe() {}

    public static void main(String[] args) throws Exception {
        Path work = Paths.get(args[0]);
        long start = Long.parseLong(args[1]);
        TestMachine machine = new TestMachine(work);
        TestMachine.RecordingLoad load = machine.new RecordingLoad();
        PluvenorLoader loader = machine.loader();
        while (System.currentTimeMillis() < start) {
            Thread.yield();
        }
        System.out.println("loaded " + loader.loadFor(RaceProbe.class, load));
    }
}
