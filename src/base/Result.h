#pragma once
// What an operation that can fail on outside input gives back: its value, or an Error that says
// what was wrong. No exceptions; a success costs no allocation; a result must be looked at.
//
//     base::Result<Song> song = ReadSong(bytes);
//     if (!song) return Log(song.Error().message);
//     Play(*song);
//
// Result<bool> has no test of its own (`if (r)` would read as the bool): use Ok() and *r.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

enum class ErrorKind : uint8_t {
    Io,        // the file system or the database failed or refused
    Exists,    // the target is already there, and was left as it was
    TooLarge,  // beyond a size or count limit
    Malformed, // bytes or text that are not of the form they should be
    Invalid,   // a name, path or value that may not be used here
};

struct Error {
    ErrorKind kind = ErrorKind::Malformed;
    std::string message;
};

template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(base::Error error) : state(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return state.index() == 0; }
    explicit operator bool() const requires(!std::is_same_v<T, bool>) { return Ok(); }

    // Only on success.
    T& operator*() & { return std::get<0>(state); }
    const T& operator*() const& { return std::get<0>(state); }
    T&& operator*() && { return std::get<0>(std::move(state)); }
    T* operator->() { return &std::get<0>(state); }
    const T* operator->() const { return &std::get<0>(state); }

    // Only on failure.
    const base::Error& Error() const { return std::get<1>(state); }

  private:
    std::variant<T, base::Error> state;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(base::Error error) : error(std::move(error)), failed(true) {}

    bool Ok() const { return !failed; }
    explicit operator bool() const { return Ok(); }
    const base::Error& Error() const { return error; }

  private:
    base::Error error;
    bool failed = false;
};

} // namespace base
