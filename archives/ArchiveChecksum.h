// CSumChecksum (a signed byte sum) and CCrc16Checksum (CRC-16, reflected
// 0xA001, no final inversion) behind one four-operation interface.
#pragma once

class CSumChecksum {
public:
    virtual ~CSumChecksum() = default;
    virtual int GetValue() { return (int)(m_value & 0xFFFF); }
    virtual void Reset() { m_value = 0; }
    virtual void Update(const unsigned char* buffer, int start, int count);
    virtual void UpdateByte(int value) { m_value += (unsigned)value; }

protected:
    unsigned m_value = 0;
};

class CCrc16Checksum : public CSumChecksum {
public:
    int GetValue() override { return (int)(m_register & 0xFFFF); }
    void Reset() override { m_register = 0; }
    void Update(const unsigned char* buffer, int start, int count) override;
    void UpdateByte(int value) override;

private:
    unsigned m_register = 0;
};
