#pragma once
// Font files of title templates and of the Default Text display font, made known to the
// application once per process: one table for the Text tab, the inspector and the title
// compositor. Safe on any thread.
#include <QString>

#include <filesystem>

namespace kx::text {

struct FontChoice {
    QString family; // may be empty
    QString style; // may be empty
    bool operator==(const FontChoice&) const = default;
};

// The family and first style the application's font database gives the file; an empty choice
// (logged once) when it cannot be registered. A path is registered at most once per process and
// its answer, failures included, is remembered.
FontChoice registerTemplateFont(const std::filesystem::path& fontFile);

// How many times the font database was asked (tests).
int templateFontRegistrations();

} // namespace kx::text
