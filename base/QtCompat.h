// The few Qt 6 forms the sources use that Qt 5.15 lacks, given to Qt 5 here so that the
// procedures read the same on both. Included only where they are needed.
#pragma once

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

#include <QByteArrayView>

#else

#include <QByteArray>

#include <cstring>

// A read-only view of bytes, as far as the sources use Qt 6's class of that name.
class QByteArrayView {
public:
    constexpr QByteArrayView() noexcept = default;
    constexpr QByteArrayView(const char *data, qsizetype size) noexcept : data_(data), size_(size) {}
    QByteArrayView(const QByteArray &bytes) noexcept : data_(bytes.constData()), size_(bytes.size()) {}
    template <qsizetype N>
    constexpr QByteArrayView(const char (&literal)[N]) noexcept : data_(literal), size_(N - 1) {}

    constexpr const char *data() const noexcept { return data_; }
    constexpr const char *constData() const noexcept { return data_; }
    constexpr qsizetype size() const noexcept { return size_; }
    constexpr qsizetype length() const noexcept { return size_; }
    constexpr bool isEmpty() const noexcept { return size_ == 0; }
    constexpr char at(qsizetype i) const { return data_[i]; }
    constexpr char operator[](qsizetype i) const { return data_[i]; }
    constexpr char front() const { return data_[0]; }
    constexpr char back() const { return data_[size_ - 1]; }
    constexpr const char *begin() const noexcept { return data_; }
    constexpr const char *end() const noexcept { return data_ + size_; }

    constexpr QByteArrayView sliced(qsizetype pos) const { return {data_ + pos, size_ - pos}; }
    constexpr QByteArrayView sliced(qsizetype pos, qsizetype n) const { return {data_ + pos, n}; }
    constexpr QByteArrayView first(qsizetype n) const { return {data_, n}; }
    constexpr QByteArrayView last(qsizetype n) const { return {data_ + size_ - n, n}; }
    constexpr void chop(qsizetype n) { size_ -= n; }
    constexpr void truncate(qsizetype n) { size_ = n; }

    qsizetype indexOf(char c, qsizetype from = 0) const
    {
        if (from < 0 || from >= size_)
            return -1;
        const void *hit = std::memchr(data_ + from, c, size_t(size_ - from));
        return hit ? static_cast<const char *>(hit) - data_ : -1;
    }
    bool startsWith(char c) const { return size_ > 0 && data_[0] == c; }
    QByteArray toByteArray() const { return QByteArray(data_, int(size_)); }

private:
    const char *data_ = nullptr;
    qsizetype size_ = 0;
};

#endif

// The installed font families: a static call in Qt 6, a call on an instance in Qt 5.
#ifdef QT_GUI_LIB
#include <QFontDatabase>
#include <QStringList>

namespace qtcompat {
inline QStringList fontFamilies()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QFontDatabase::families();
#else
    return QFontDatabase().families();
#endif
}
} // namespace qtcompat
#endif
