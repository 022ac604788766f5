// Byte sources a zip-based package is read through: a file by its Windows
// path, a record of the volume, or a borrowed open entry reader.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdio>
#include <memory>
#include <string>

class CDiskVolume;
class CEntryReader;
class CFileRecord;

class CPackageSource {
public:
    virtual ~CPackageSource() = default;
    virtual std::string GetName() const { return std::string(); }
    virtual void Close() {}
    virtual BOOL IsEof() const { return TRUE; }
    virtual ULONGLONG Tell() const { return 0; }
    // origin 0 start, 1 current, 2 end. Positions past the end are refused.
    virtual BOOL Seek(LONGLONG /*offset*/, int /*origin*/) { return FALSE; }
    // True only when all count bytes were read (count <= capacity).
    virtual BOOL ReadExact(void* /*buffer*/, size_t /*capacity*/, size_t /*count*/) { return FALSE; }
    // Bytes the source holds.
    virtual ULONGLONG GetSize() const { return 0; }
};

class CFilePackageSource : public CPackageSource {
public:
    ~CFilePackageSource() override;
    BOOL Open(const char* path);
    std::string GetName() const override;
    void Close() override;
    BOOL IsEof() const override;
    ULONGLONG Tell() const override;
    BOOL Seek(LONGLONG offset, int origin) override;
    BOOL ReadExact(void* buffer, size_t capacity, size_t count) override;
    ULONGLONG GetSize() const override { return m_size; }

private:
    FILE* m_file = nullptr;
    std::string m_path;
    ULONGLONG m_size = 0;
    ULONGLONG m_position = 0;
};

class CReaderPackageSource : public CPackageSource {
public:
    // The reader is borrowed and sought to 0; name, when given, stands for
    // the name of the reader's record.
    explicit CReaderPackageSource(CEntryReader* reader, std::string name = std::string());
    std::string GetName() const override;
    BOOL IsEof() const override;
    ULONGLONG Tell() const override;
    BOOL Seek(LONGLONG offset, int origin) override;
    BOOL ReadExact(void* buffer, size_t capacity, size_t count) override;
    ULONGLONG GetSize() const override;

protected:
    CEntryReader* m_reader;
    std::string m_name;
};

// Owns an entry reader opened on the record, clipped to its size.
class CVolumePackageSource : public CReaderPackageSource {
public:
    CVolumePackageSource();
    ~CVolumePackageSource() override;
    BOOL Open(CDiskVolume* volume, const CFileRecord* record, int fatCopy);
    void Close() override;

private:
    std::unique_ptr<CEntryReader> m_own;
};

// Bytes in memory (borrowed); used where a package is already loaded.
class CMemoryPackageSource : public CPackageSource {
public:
    CMemoryPackageSource(const BYTE* data, size_t size, std::string name = std::string())
        : m_data(data), m_size(size), m_name(std::move(name))
    {
    }
    std::string GetName() const override { return m_name; }
    BOOL IsEof() const override { return m_position >= m_size; }
    ULONGLONG Tell() const override { return m_position; }
    BOOL Seek(LONGLONG offset, int origin) override;
    BOOL ReadExact(void* buffer, size_t capacity, size_t count) override;
    ULONGLONG GetSize() const override { return m_size; }

private:
    const BYTE* m_data;
    size_t m_size;
    std::string m_name;
    size_t m_position = 0;
};
