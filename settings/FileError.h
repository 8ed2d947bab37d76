#pragma once

#include <QString>

// A settings file operation that failed: what was tried, on which file, and the system's reason.
// Each front end words it in its own way.
struct TFileError {
    enum class Kind {
        Create, // a missing file could not be created with the defaults
        Read,
        Save
    };
    Kind What = Kind::Read;
    QString Path;
    QString Reason;

    friend bool operator==(const TFileError&, const TFileError&) = default;
};
