/*
 * Implements byte streams. TStream builds exact reads, skips and count checks on the virtual Read,
 * Size and Position, and raises every error through Fail with the offset and name. TMemoryStream
 * keeps a vector and a position. TFileStream reads a file through unbuffered stdio and a block
 * buffer of its own that grows while reads run on in order. TSaveFileStream writes through
 * QSaveFile, so the target changes only on Commit. SaveBytesToFile joins the two steps.
 */
#include "engine/Streams.h"

#include "engine/StreetError.h"

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

// Gives "offset 12 of NAME", or just "offset 12" for a stream with no name.
std::string Where(const TStream &s) {
    const std::string n = s.Name();
    return "offset " + std::to_string(s.Position()) + (n.empty() ? std::string() : " of " + n);
}

QString QPath(const std::string &fileName) {
    return QString::fromStdString(fileName);
}

} // namespace

// Every stream error ends up here as "what: reason at offset P of NAME".
void TStream::Fail(const std::string &what, const std::string &reason) const {
    throw EStreetError(what + ": " + reason + " at " + Where(*this));
}

void TStream::Fail(const char *what, const std::string &reason) const {
    Fail(std::string(what), reason);
}

void TStream::FailShort(const char *what, int64_t need) const {
    Fail(what, "unexpected end of data (need " + std::to_string(need) + " bytes, " +
                   std::to_string(Remaining()) + " left)");
}

// Remaining is checked before Read, so a request that is too long fails without moving the
// position; the second check catches a Read that stops early on an error.
void TStream::ReadBuffer(void *buffer, int64_t count, const char *what) {
    if (count < 0)
        Fail(what, "negative length " + std::to_string(count));
    if (count > Remaining())
        FailShort(what, count);
    if (Read(buffer, count) != count)
        FailShort(what, count);
}

uint8_t TStream::ReadByte(const char *what) {
    uint8_t v;
    ReadBuffer(&v, 1, what);
    return v;
}

// The raw bytes are copied into the value, so multibyte values are read in the machine's own byte
// order, as the Write helpers write them.
uint16_t TStream::ReadUInt16(const char *what) {
    uint16_t v;
    ReadBuffer(&v, 2, what);
    return v;
}

int32_t TStream::ReadInt32(const char *what) {
    int32_t v;
    ReadBuffer(&v, 4, what);
    return v;
}

uint32_t TStream::ReadUInt32(const char *what) {
    uint32_t v;
    ReadBuffer(&v, 4, what);
    return v;
}

int64_t TStream::ReadInt64(const char *what) {
    int64_t v;
    ReadBuffer(&v, 8, what);
    return v;
}

float TStream::ReadSingle(const char *what) {
    float v;
    ReadBuffer(&v, 4, what);
    return v;
}

double TStream::ReadDouble(const char *what) {
    double v;
    ReadBuffer(&v, 8, what);
    return v;
}

// Unlike Seek, which may move beyond the end, Skip fails unless all the skipped bytes are present.
void TStream::Skip(int64_t count, const char *what) {
    if (count < 0)
        Fail(what, "negative length " + std::to_string(count));
    if (count > Remaining())
        FailShort(what, count);
    Seek(count, TSeekOrigin::Current);
}

// Remaining is divided by the element size rather than count multiplied by it, so a huge count
// cannot overflow: with 100 bytes left and 8-byte elements, 12 passes and 13 fails. An elementSize
// of 0 or less checks only the sign.
int64_t TStream::CheckCount(int64_t count, int64_t elementSize, const char *what) {
    if (count < 0)
        Fail(what, "negative count " + std::to_string(count));
    if (elementSize > 0 && count > Remaining() / elementSize)
        Fail(what, "count " + std::to_string(count) + " exceeds the data present (" +
                       std::to_string(Remaining()) + " bytes left)");
    return count;
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void *buffer, int64_t count) {
    // Seek may leave the position past the end; Read then returns 0.
    if (count <= 0 || pos_ >= Size())
        return 0;
    const int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

void TMemoryStream::Write(const void *buffer, int64_t count) {
    if (count < 0)
        Fail("TMemoryStream.Write", "negative length");
    if (count == 0)
        return;
    const int64_t end = pos_ + count;
    if (pos_ == Size()) {
        // Appending, as writers do: no zero fill of the new bytes before they are copied.
        const auto *p = static_cast<const uint8_t *>(buffer);
        data_.insert(data_.end(), p, p + count);
        pos_ = end;
        return;
    }
    // Writing past the end zero-fills the gap: at position 10 in 4 bytes, a 2-byte write makes the
    // size 12, with bytes 4..9 set to zero.
    if (end > Size())
        data_.resize(static_cast<std::size_t>(end));
    std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
    pos_ = end;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? pos_ : Size();
    // Rejects a result below zero and a sum that would overflow int64.
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        Fail("TMemoryStream.Seek", "position out of range");
    pos_ = base + offset;
    return pos_;
}

void TMemoryStream::SetSize(int64_t n) {
    if (n < 0)
        Fail("TMemoryStream.SetSize", "negative size");
    data_.resize(static_cast<std::size_t>(n));
    // Keeps the position within the new size.
    if (pos_ > n)
        pos_ = n;
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
    TFileStream f(fileName);
    // The file goes into a fresh vector, so a failed read leaves the stream's old contents in
    // place.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(f.Size()));
    f.ReadBuffer(bytes.data(), f.Size(), "TMemoryStream.LoadFromFile");
    data_ = std::move(bytes);
    pos_ = 0;
    name_ = fileName;
}

void TMemoryStream::SaveToFile(const std::string &fileName) const {
    SaveBytesToFile(fileName, data_.data(), data_.size());
}

// ---- TFileStream

TFileStream::TFileStream(const std::string &fileName) : name_(fileName) {
    file_ = std::fopen(fileName.c_str(), "rb");
    if (!file_)
        RaiseStreetError("TFileStream.Create", "cannot open " + fileName + ": " + std::strerror(errno));
    // Reads pass through the stream's own buffer (or go straight to the caller): a second one in stdio
    // would only copy every byte once more.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // A folder opens on some systems and reports a size of about 2^63; only regular files are read.
    std::error_code ec;
    // A path that opens but is not a regular file is closed again before the error, so the
    // destructor sees no handle.
    if (!std::filesystem::is_regular_file(std::filesystem::path(fileName), ec)) {
        std::fclose(file_);
        file_ = nullptr;
        RaiseStreetError("TFileStream.Create", "cannot open " + fileName + ": not a file");
    }
    // The size is taken once from the end position through ftello (64-bit); after that, reads
    // never ask for more than size_ - pos_.
    if (std::fseek(file_, 0, SEEK_END) != 0 || (size_ = ftello(file_)) < 0 ||
        std::fseek(file_, 0, SEEK_SET) != 0) {
        std::fclose(file_);
        file_ = nullptr;
        RaiseStreetError("TFileStream.Create", "cannot read " + fileName);
    }
}

TFileStream::~TFileStream() {
    if (file_)
        std::fclose(file_);
}

namespace {

// A scattered reader fetches a small block at a time; a reader running on through the file gets ever
// larger ones, up to the largest.
constexpr int64_t SmallFileBlock = 4096;
constexpr int64_t LargeFileBlock = 256 * 1024;

} // namespace

int64_t TFileStream::ReadAt(int64_t at, void *buffer, int64_t count) {
    // When the file already stands at `at` the seek is skipped; filePos_ becomes -1 after a failed
    // seek or a short read, so the next call seeks again.
    if (filePos_ != at && fseeko(file_, at, SEEK_SET) != 0) {
        filePos_ = -1;
        return 0;
    }
    const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), file_);
    filePos_ = n == static_cast<std::size_t>(count) ? at + count : -1;
    return static_cast<int64_t>(n);
}

void TFileStream::Refill() {
    // Onward means the read continues exactly where the buffer ended; each refill then doubles the
    // block, from 4096 to 8192 and so on up to 262144. Any jump starts again at 4096.
    const bool onward = bufferLength_ > 0 && pos_ == bufferStart_ + bufferLength_;
    const int64_t capacity =
        onward ? std::min(std::max(bufferLength_, SmallFileBlock) * 2, LargeFileBlock) : SmallFileBlock;
    // The buffer is only ever enlarged; make_unique_for_overwrite leaves the new bytes
    // uninitialised because the read overwrites them.
    if (capacity > bufferCapacity_ || !buffer_) {
        buffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(capacity));
        bufferCapacity_ = capacity;
    }
    bufferStart_ = pos_;
    // Clipped to the end of the file; a failed read leaves bufferLength_ at 0.
    bufferLength_ = ReadAt(pos_, buffer_.get(), std::min(capacity, size_ - pos_));
}

int64_t TFileStream::Read(void *buffer, int64_t count) {
    if (count <= 0 || pos_ >= size_)
        return 0;
    count = std::min(count, size_ - pos_);
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t buffered = bufferStart_ + bufferLength_ - pos_;
        // pos_ lies inside the buffered bytes.
        if (pos_ >= bufferStart_ && buffered > 0) {
            const int64_t n = std::min(count - done, buffered);
            std::memcpy(out + done, buffer_.get() + (pos_ - bufferStart_), static_cast<std::size_t>(n));
            pos_ += n;
            done += n;
        } else if (count - done >= LargeFileBlock) {
            // A large read goes straight to the caller.
            const int64_t want = count - done;
            const int64_t n = ReadAt(pos_, out + done, want);
            pos_ += n;
            done += n;
            if (n < want)
                break;
        } else {
            Refill();
            // An empty refill ends the loop, so Read returns fewer bytes than asked for.
            if (bufferLength_ == 0)
                break;
        }
    }
    return done;
}

// Always fails: the stream is read-only.
void TFileStream::Write(const void *, int64_t) {
    Fail("TFileStream.Write", "the file is open for reading only");
}

// A position past size_ is accepted, and Read returns 0 there.
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? pos_ : size_;
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        Fail("TFileStream.Seek", "position out of range");
    pos_ = base + offset;
    return pos_;
}

// ---- TSaveFileStream

TSaveFileStream::TSaveFileStream(const std::string &fileName)
    : file_(std::make_unique<QSaveFile>(QPath(fileName))), name_(fileName) {
    if (!file_->open(QIODevice::WriteOnly))
        RaiseStreetError("TSaveFileStream.Create",
                         "cannot write " + fileName + ": " + file_->errorString().toStdString());
}

// After a successful commit QSaveFile is closed, so only an uncommitted write is cancelled, which
// leaves the target file as it was.
TSaveFileStream::~TSaveFileStream() {
    if (file_ && file_->isOpen())
        file_->cancelWriting();
}

// The stream is write-only, so Read always returns 0.
int64_t TSaveFileStream::Read(void *, int64_t) {
    return 0;
}

void TSaveFileStream::Write(const void *buffer, int64_t count) {
    if (count <= 0)
        return;
    if (file_->write(static_cast<const char *>(buffer), count) != count)
        Fail("TSaveFileStream.Write", "write failed: " + file_->errorString().toStdString());
}

int64_t TSaveFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::Begin     ? 0
                   : origin == TSeekOrigin::Current ? file_->pos()
                                                    : file_->size();
    // Positions below zero are refused here; QSaveFile::seek decides the rest.
    if (base + offset < 0 || !file_->seek(base + offset))
        Fail("TSaveFileStream.Seek", "position out of range");
    return file_->pos();
}

int64_t TSaveFileStream::Position() const {
    return file_->pos();
}
int64_t TSaveFileStream::Size() const {
    return file_->size();
}

void TSaveFileStream::Commit() {
    if (!file_->commit())
        RaiseStreetError("TSaveFileStream.Commit",
                         "cannot save " + name_ + ": " + file_->errorString().toStdString());
}

// If Write or Commit throws, the destructor cancels the write and the old file stays.
void SaveBytesToFile(const std::string &fileName, const void *bytes, std::size_t n) {
    TSaveFileStream out(fileName);
    out.Write(bytes, static_cast<int64_t>(n));
    out.Commit();
}
