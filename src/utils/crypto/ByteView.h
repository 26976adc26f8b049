#pragma once
// A read-only view of raw bytes that every byte container of the code base converts to, so the
// cipher routines take keys from text getters and payloads from vectors or QByteArray alike.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

using Bytes = std::vector<std::uint8_t>;

class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    ByteView(std::span<const std::uint8_t> bytes)
        : ByteView(bytes.data(), bytes.size())
    {
    }
    ByteView(const Bytes& bytes)
        : ByteView(bytes.data(), bytes.size())
    {
    }
    ByteView(std::string_view text)
        : ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())
    {
    }
    ByteView(const std::string& text)
        : ByteView(std::string_view(text))
    {
    }
    ByteView(const char* text)
        : ByteView(std::string_view(text))
    {
    }
    ByteView(const QByteArray& bytes)
        : ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()))
    {
    }

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    ByteView first(std::size_t n) const { return ByteView(m_data, n < m_size ? n : m_size); }
    ByteView subview(std::size_t offset, std::size_t n) const
    {
        if (offset > m_size)
            return {};
        return ByteView(m_data + offset, n < m_size - offset ? n : m_size - offset);
    }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace kx
