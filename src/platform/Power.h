#pragma once

// Shutting the computer down, suspending or hibernating it, replaceable so
// that tests never touch the real machine. Each call only asks: the system
// decides, and programs that hold it up are not forced.
class IPower {
public:
    virtual ~IPower() = default;
    // False when the request could not be made.
    virtual bool PowerOff() = 0;
    virtual bool Suspend() = 0;
    virtual bool Hibernate() = 0;
};

IPower& Power();
// Replaces the power source; nullptr restores the real one. The caller keeps ownership.
void SetPower(IPower* power);
