package pluvenor.jvmtests;

/**
 * Gives System.load a DLL of the other bitness and prints the JVM's own
 * error. Exits 0 when it is an UnsatisfiedLinkError whose message holds
 * EXPECTED_TEXT.
 *
 *   WrongBitnessProbe DLL EXPECTED_TEXT
 */
public final class WrongBitnessProbe {
    public static void main(String[] args) {
        try {
            System.load(args[0]);
            System.out.println("FAIL: System.load accepted " + args[0]);
            System.exit(1);
        } catch (UnsatisfiedLinkError e) {
            System.out.println("java.lang.UnsatisfiedLinkError: " + e.getMessage());
            if (!e.getMessage().contains(args[1])) {
                System.out.println("FAIL: the message does not say \"" + args[1] + "\"");
                System.exit(1);
            }
            System.out.println("OK");
        }
    }
}
