package velmor.drevis.xub.xubl;

// The application's own exception, with the one-String constructor that
// native code calls.
public class XublNativeException extends Exception {
    private static final long serialVersionUID = 1L;

    public XublNativeException(String messageKey) {
        super(messageKey);
    }
}
