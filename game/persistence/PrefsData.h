// Typed persisted values: each wrapper binds one key of the preference store to one value type
// and a default. There is no cache: every read and write goes to the store, so two wrappers on one
// key see the same value. Every wrapper has a text form (ToString) and can be set from text
// (ResetValue), which is what the debug console shows and edits.
//
// Failures are exceptions derived from PrefsError: a stored text or a ResetValue text that does not
// parse as the type, or a key that holds a value of another type, is a PrefsFormatError; a write
// the store refuses is a PrefsWriteError. A failed operation writes nothing and repairs nothing.
#pragma once

#include "engine/core/Clock.h"

#include <any>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

class PrefsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Text that does not parse as the value's type.
class PrefsFormatError : public PrefsError {
public:
    using PrefsError::PrefsError;
};
// A write the store refused (a full disk, a read-only file, a lock held too long): nothing changed.
class PrefsWriteError : public PrefsError {
public:
    using PrefsError::PrefsError;
};
// A dictionary item read by a key that is absent.
class PrefsKeyNotFoundError : public PrefsError {
public:
    using PrefsError::PrefsError;
};
// A dictionary key added twice.
class PrefsDuplicateKeyError : public PrefsError {
public:
    using PrefsError::PrefsError;
};
// A list position outside the list.
class PrefsIndexError : public PrefsError {
public:
    using PrefsError::PrefsError;
};
// A default that is not a collection of the wrapper's type.
class PrefsCastError : public PrefsError {
public:
    using PrefsError::PrefsError;
};
// A member the collection wrappers present but do not support.
class PrefsNotImplementedError : public PrefsError {
public:
    using PrefsError::PrefsError;
};

// The base of every persisted value.
class PrefsData {
public:
    PrefsData(std::string key, std::any defaultValue) : key(std::move(key)), defaultValue(std::move(defaultValue)) {}
    virtual ~PrefsData() = default;

    const std::string& Key() const { return key; }
    const std::any& DefaultValue() const { return defaultValue; }

    // The text form of the current value.
    virtual std::string ToString() const = 0;
    // Parses `text` as the value's type and stores it.
    virtual void ResetValue(const std::string& text) = 0;

protected:
    PrefsData(const PrefsData&) = default;
    PrefsData& operator=(const PrefsData&) = default;

    std::string key;
    std::any defaultValue;
};

// Stored as an integer, 1 or 0; any stored integer above 0 reads true.
class BoolData : public PrefsData {
public:
    BoolData(std::string key, bool defaultValue) : PrefsData(std::move(key), defaultValue) {}
    bool Value() const;
    void SetValue(bool value);
    // "True" or "False".
    std::string ToString() const override;
    // Exactly "0" stores false; any other text stores true.
    void ResetValue(const std::string& text) override;
};

class IntData : public PrefsData {
public:
    IntData(std::string key, int defaultValue) : PrefsData(std::move(key), defaultValue) {}
    int Value() const;
    void SetValue(int value);
    std::string ToString() const override;
    void ResetValue(const std::string& text) override;
};

// Stored as decimal text, so every 64-bit value survives exactly.
class LongData : public PrefsData {
public:
    LongData(std::string key, int64_t defaultValue) : PrefsData(std::move(key), defaultValue) {}
    int64_t Value() const;
    void SetValue(int64_t value);
    std::string ToString() const override;
    void ResetValue(const std::string& text) override;
};

class FloatData : public PrefsData {
public:
    FloatData(std::string key, float defaultValue) : PrefsData(std::move(key), defaultValue) {}
    float Value() const;
    void SetValue(float value);
    // General decimal form, at most 7 significant digits ("50", "0.1", "1e-05").
    std::string ToString() const override;
    void ResetValue(const std::string& text) override;
};

class StringData : public PrefsData {
public:
    StringData(std::string key, std::string defaultValue) : PrefsData(std::move(key), std::move(defaultValue)) {}
    std::string Value() const;
    void SetValue(const std::string& value);
    std::string ToString() const override;
    // Stores the text unchanged.
    void ResetValue(const std::string& text) override;
};

// Stored as text in the general date-and-time form "MM/dd/yyyy HH:mm:ss" (one fixed form, so a
// save stays readable whatever the device's language). An absent key reads the minimum date-time,
// 01/01/0001 00:00:00; the default text is kept but not consulted.
class DateTimeData : public PrefsData {
public:
    DateTimeData(std::string key, std::string defaultValue) : PrefsData(std::move(key), std::move(defaultValue)) {}
    engine::LocalDateTime Value() const;
    void SetValue(const engine::LocalDateTime& value);
    std::string ToString() const override;
    void ResetValue(const std::string& text) override;

    static engine::LocalDateTime MinValue();
    // The general form; seconds precision.
    static std::string Format(const engine::LocalDateTime& value);
    // Reads the general form, "yyyy-MM-dd HH:mm:ss" (or with a 'T'), either date alone (midnight),
    // or a time alone (today on the device clock); minutes-only times and fractions of a second are
    // accepted. None when the text is not a valid date and time.
    static std::optional<engine::LocalDateTime> Parse(const std::string& text);
};

// The store access every wrapper goes through. Reads give none for an absent key and refuse a
// value stored with another type (PrefsFormatError) instead of reading the default over it;
// writes raise PrefsWriteError when the store refuses them. `operation` heads the messages
// ("IntData::Value()").
namespace PrefsStore {
std::optional<int> ReadInt(const std::string& key, const std::string& operation);
std::optional<float> ReadFloat(const std::string& key, const std::string& operation);
std::optional<std::string> ReadText(const std::string& key, const std::string& operation);
void WriteInt(const std::string& key, int value, const std::string& operation);
void WriteFloat(const std::string& key, float value, const std::string& operation);
void WriteText(const std::string& key, const std::string& value, const std::string& operation);
} // namespace PrefsStore

// Text parsing shared by the wrappers: optional blanks around, an optional sign, decimal digits.
namespace PrefsText {
std::optional<int> ParseInt(const std::string& text);
std::optional<int64_t> ParseLong(const std::string& text);
// A finite decimal float (digits, a point, an exponent); not "inf" or "nan".
std::optional<float> ParseFloat(const std::string& text);
std::string FormatFloat(float value);
} // namespace PrefsText
