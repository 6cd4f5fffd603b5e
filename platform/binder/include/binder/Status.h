#pragma once

#include <stdint.h>

#include <sstream>

#include <binder/Parcel.h>
#include <utils/Errors.h>
#include <utils/String8.h>

namespace android {
namespace binder {

// What a service said about a call, kept apart from status_t (what the transport and the
// marshalling said). A status is ok, an exception with a message, a service-specific error,
// or a transaction failure that carries the status_t.
class Status final {
public:
    enum Exception {
        EX_NONE = 0,
        EX_SECURITY = -1,
        EX_BAD_PARCELABLE = -2,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_NULL_POINTER = -4,
        EX_ILLEGAL_STATE = -5,
        EX_NETWORK_MAIN_THREAD = -6,
        EX_UNSUPPORTED_OPERATION = -7,
        EX_SERVICE_SPECIFIC = -8,
        EX_PARCELABLE = -9,

        // A reply header that a reader skips; the call is ok.
        EX_HAS_REPLY_HEADER = -128,
        // Never on the wire: the call failed in transport, see transactionError().
        EX_TRANSACTION_FAILED = -129,
    };

    static Status ok();
    // An exception code with an optional message. EX_TRANSACTION_FAILED made this way
    // carries FAILED_TRANSACTION as its status_t.
    static Status fromExceptionCode(int32_t exceptionCode);
    static Status fromExceptionCode(int32_t exceptionCode, const String8& message);
    static Status fromExceptionCode(int32_t exceptionCode, const char* message);
    static Status fromServiceSpecificError(int32_t serviceSpecificErrorCode);
    static Status fromServiceSpecificError(int32_t serviceSpecificErrorCode,
                                           const String8& message);
    static Status fromServiceSpecificError(int32_t serviceSpecificErrorCode, const char* message);
    // OK becomes ok(); any other status_t becomes EX_TRANSACTION_FAILED carrying it.
    static Status fromStatusT(status_t status);

    Status() = default;
    ~Status() = default;
    Status(const Status& status) = default;
    Status(Status&& status) = default;
    Status& operator=(const Status& status) = default;

    // Reads the header a stub wrote: the exception code, then its message and (for
    // EX_SERVICE_SPECIFIC) the error code. A parcel that cannot be read makes this status a
    // transaction failure carrying the read's status_t, which is also returned.
    status_t readFromParcel(const Parcel& parcel);
    // Writes the header. A transaction failure is not written: its status_t is returned so
    // the stub hands it to the transport instead.
    status_t writeToParcel(Parcel* parcel) const;

    void setException(int32_t ex, const String8& message);
    void setServiceSpecificError(int32_t errorCode, const String8& message);
    void setFromStatusT(status_t status);

    int32_t exceptionCode() const { return mException; }
    const String8& exceptionMessage() const { return mMessage; }
    status_t transactionError() const {
        return mException == EX_TRANSACTION_FAILED ? mErrorCode : OK;
    }
    int32_t serviceSpecificErrorCode() const {
        return mException == EX_SERVICE_SPECIFIC ? mErrorCode : 0;
    }

    bool isOk() const { return mException == EX_NONE; }

    // "No error", or "Status(<exception>, <name>): '<message>'" with the status_t or the
    // service-specific code in front of the message where there is one.
    String8 toString8() const;

private:
    Status(int32_t exceptionCode, int32_t errorCode);
    Status(int32_t exceptionCode, int32_t errorCode, const String8& message);

    int32_t mException = EX_NONE;
    int32_t mErrorCode = 0;
    String8 mMessage;
};

std::stringstream& operator<<(std::stringstream& stream, const Status& s);

}  // namespace binder
}  // namespace android
