package velmor.drevis.xub.xubl;

/** Raised by native code; the message is a fixed message key. */
public class XublNativeException extends Exception {
    private static final long serialVersionUID = 1L;

    public XublNativeException(String messageKey) {
        super(messageKey);
    }
}
