#pragma once

// The percent shown in a progress row moves forward only, never shows more
// than 100, and changes at most 100 times per job.
struct PercentDisplay {
    unsigned percent = 0;
    unsigned previousPercent = 0;

    // Takes the next computed value; true when the row is to show it.
    bool update(unsigned value)
    {
        previousPercent = percent;
        percent = value;
        return previousPercent < percent && percent <= 100;
    }
};
