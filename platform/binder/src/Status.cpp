/*
 * Carries the outcome of a call as an exception code, an error number and a message, and moves it
 * through a Parcel. What the error number means depends on the exception: a status_t for a
 * transaction failure, the service's own number for a service-specific error, OK otherwise.
 * writeToParcel and readFromParcel must keep to one layout: the exception code, then the message
 * unless the code is EX_NONE, then the number for a service-specific error alone. A transaction
 * failure is not written but returned as a status_t, and readFromParcel turns a failed read into
 * one.
 */
#include <binder/Status.h>

namespace android {
namespace binder {

namespace {

const char* exceptionName(int32_t code) {
    switch (code) {
        case Status::EX_NONE: return "EX_NONE";
        case Status::EX_SECURITY: return "EX_SECURITY";
        case Status::EX_BAD_PARCELABLE: return "EX_BAD_PARCELABLE";
        case Status::EX_ILLEGAL_ARGUMENT: return "EX_ILLEGAL_ARGUMENT";
        case Status::EX_NULL_POINTER: return "EX_NULL_POINTER";
        case Status::EX_ILLEGAL_STATE: return "EX_ILLEGAL_STATE";
        case Status::EX_NETWORK_MAIN_THREAD: return "EX_NETWORK_MAIN_THREAD";
        case Status::EX_UNSUPPORTED_OPERATION: return "EX_UNSUPPORTED_OPERATION";
        case Status::EX_SERVICE_SPECIFIC: return "EX_SERVICE_SPECIFIC";
        case Status::EX_PARCELABLE: return "EX_PARCELABLE";
        case Status::EX_HAS_REPLY_HEADER: return "EX_HAS_REPLY_HEADER";
        case Status::EX_TRANSACTION_FAILED: return "EX_TRANSACTION_FAILED";
        // The code may come straight from a parcel, so it can be a number with no name here.
        default: return "UNKNOWN";
    }
}

}  // namespace

Status Status::ok() { return Status(); }

Status Status::fromExceptionCode(int32_t exceptionCode) {
    if (exceptionCode == EX_TRANSACTION_FAILED) return Status(exceptionCode, FAILED_TRANSACTION);
    return Status(exceptionCode, OK);
}

Status Status::fromExceptionCode(int32_t exceptionCode, const String8& message) {
    if (exceptionCode == EX_TRANSACTION_FAILED) {
        return Status(exceptionCode, FAILED_TRANSACTION, message);
    }
    return Status(exceptionCode, OK, message);
}

Status Status::fromExceptionCode(int32_t exceptionCode, const char* message) {
    // A null message becomes an empty one before String8 is built from it.
    return fromExceptionCode(exceptionCode, String8(message != nullptr ? message : ""));
}

Status Status::fromServiceSpecificError(int32_t serviceSpecificErrorCode) {
    return Status(EX_SERVICE_SPECIFIC, serviceSpecificErrorCode);
}

Status Status::fromServiceSpecificError(int32_t serviceSpecificErrorCode, const String8& message) {
    return Status(EX_SERVICE_SPECIFIC, serviceSpecificErrorCode, message);
}

Status Status::fromServiceSpecificError(int32_t serviceSpecificErrorCode, const char* message) {
    return fromServiceSpecificError(serviceSpecificErrorCode,
                                    String8(message != nullptr ? message : ""));
}

Status Status::fromStatusT(status_t status) {
    Status ret;
    ret.setFromStatusT(status);
    return ret;
}

Status::Status(int32_t exceptionCode, int32_t errorCode)
    : mException(exceptionCode), mErrorCode(errorCode) {}

Status::Status(int32_t exceptionCode, int32_t errorCode, const String8& message)
    : mException(exceptionCode), mErrorCode(errorCode), mMessage(message) {}

// The result tells whether a status could be read, not whether the call succeeded: a service's
// exception still returns OK and is found in the fields. When reading fails, the same error is
// both returned and stored as a transaction failure.
status_t Status::readFromParcel(const Parcel& parcel) {
    status_t status = parcel.readInt32(&mException);
    if (status != OK) {
        setFromStatusT(status);
        return status;
    }
    if (mException == EX_HAS_REPLY_HEADER) {
        // Taken before the size is read, because the size counts its own four bytes: with the size
        // at position 4 and a value of 12, reading goes on at 16.
        const size_t headerStart = parcel.dataPosition();
        int32_t headerSize = 0;
        status = parcel.readInt32(&headerSize);
        if (status != OK) {
            setFromStatusT(status);
            return status;
        }
        // Compared with the bytes left instead of added to the start first, so a huge size cannot
        // wrap the sum.
        if (headerSize < 0 || static_cast<size_t>(headerSize) > parcel.dataSize() - headerStart) {
            setFromStatusT(BAD_VALUE);
            return BAD_VALUE;
        }
        parcel.setDataPosition(headerStart + static_cast<size_t>(headerSize));
        *this = ok();
        return OK;
    }
    // Nothing follows EX_NONE on the wire; the fields are reset in case this object held an
    // earlier error.
    if (mException == EX_NONE) {
        mErrorCode = OK;
        mMessage.clear();
        return OK;
    }
    // Only the transport sets a transaction failure; one on the wire is a broken reply.
    if (mException == EX_TRANSACTION_FAILED) {
        setFromStatusT(BAD_VALUE);
        return BAD_VALUE;
    }
    String16 message;
    status = parcel.readString16(&message);
    if (status != OK) {
        setFromStatusT(status);
        return status;
    }
    mMessage = String8(message);
    mErrorCode = 0;
    if (mException == EX_SERVICE_SPECIFIC) {
        status = parcel.readInt32(&mErrorCode);
        if (status != OK) {
            setFromStatusT(status);
            return status;
        }
    }
    return OK;
}

status_t Status::writeToParcel(Parcel* parcel) const {
    if (mException == EX_TRANSACTION_FAILED) return mErrorCode;
    status_t status = parcel->writeInt32(mException);
    if (status != OK || mException == EX_NONE) return status;
    // Written even when empty, since the reader expects a string after any exception.
    status = parcel->writeString16(String16(mMessage));
    if (status != OK) return status;
    if (mException == EX_SERVICE_SPECIFIC) status = parcel->writeInt32(mErrorCode);
    return status;
}

void Status::setException(int32_t ex, const String8& message) {
    mException = ex;
    mErrorCode = ex == EX_TRANSACTION_FAILED ? FAILED_TRANSACTION : OK;
    mMessage = message;
}

void Status::setServiceSpecificError(int32_t errorCode, const String8& message) {
    setException(EX_SERVICE_SPECIFIC, message);
    // Must come after setException, which resets the number to OK.
    mErrorCode = errorCode;
}

void Status::setFromStatusT(status_t status) {
    // OK becomes EX_NONE, so a status made from OK is no error.
    mException = status == OK ? EX_NONE : EX_TRANSACTION_FAILED;
    mErrorCode = status;
    mMessage.clear();
}

String8 Status::toString8() const {
    String8 ret;
    if (mException == EX_NONE) {
        ret.append("No error");
        return ret;
    }
    ret.appendFormat("Status(%d, %s): '", mException, exceptionName(mException));
    // The number is shown just where it says something: service-specific error 7 with message
    // "busy" ends in '7: busy'.
    if (mException == EX_SERVICE_SPECIFIC || mException == EX_TRANSACTION_FAILED) {
        ret.appendFormat("%d: ", mErrorCode);
    }
    ret.append(mMessage);
    ret.append("'");
    return ret;
}

std::stringstream& operator<<(std::stringstream& stream, const Status& s) {
    stream << s.toString8().string();
    return stream;
}

}  // namespace binder
}  // namespace android
