// Bus cycles on a simulated board, written the way the datasheet lists them.
#pragma once

#include "sim/zelnosim.h"

#include <cstdint>

namespace simtest {

// Keeps only a reference, so the board must outlive it. No cycle turns access on by itself; call
// accessOn first.
struct Bus {
    zelnosim::Board &b;
    int16_t port = 0x378;

    void accessOn() { b.SetNibble(port, 8, 11, 0); }
    void accessOff() { b.SetNibble(port, 8, 0, 0); }
    void setAddress(uint32_t a) { b.SetAdr(port, static_cast<int32_t>(a), 0); }
    void write(uint32_t a, uint8_t d)
    {
        setAddress(a);
        b.SetDat(port, d, 0);
    }
    void writeHere(uint8_t d) { b.SetDat(port, d, 0); }
    int32_t readHere()
    {
        // -1 is no byte value, so it shows that GetDat stored nothing.
        int32_t v = -1;
        b.GetDat(port, &v, 0);
        return v;
    }
    int32_t read(uint32_t a)
    {
        setAddress(a);
        return readHere();
    }
    void unlock()
    {
        write(0xAAA, 0xAA);
        write(0x555, 0x55);
    }
    void autoselect()
    {
        unlock();
        write(0xAAA, 0x90);
    }
    void program(uint32_t a, uint8_t d)
    {
        unlock();
        write(0xAAA, 0xA0);
        write(a, d);
    }
    // Erase commands take a second unlock after 0x80; with the final write that makes six cycles.
    void eraseSetup()
    {
        unlock();
        write(0xAAA, 0x80);
        unlock();
    }
    void chipErase()
    {
        eraseSetup();
        write(0xAAA, 0x10);
    }
    void sectorErase(uint32_t a)
    {
        eraseSetup();
        // The last cycle goes to an address in the sector, not to 0xAAA.
        write(a, 0x30);
    }
    void bypassEnter()
    {
        unlock();
        write(0xAAA, 0x20);
    }
    // Needs bypassEnter first. Two writes without unlock suffice, both at the target address, so
    // it is set once.
    void bypassProgram(uint32_t a, uint8_t d)
    {
        setAddress(a);
        writeHere(0xA0);
        writeHere(d);
    }
};

} // namespace simtest
