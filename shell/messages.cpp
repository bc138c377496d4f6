#include "shell/messages.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/panel.h"

// Non-ASCII letters are Latin-1 bytes written as escapes; a string is split
// after an escape whenever a hexadecimal letter follows it.
const std::array<const char*, 2 * messages_per_language> MessageTable = {
    // French
    " KAVREL v11 - Emulateur TO9+ Thomson",
    "A propos de KAVREL",
    "Version : 11.0 - 29 d\xe9" "cembre 2007",
    "Auteurs : KAVREL developers",
    "Site web : https://kavrel.example.org",
    " ",
    "",
    "",
    "",
    "",
    "Erreur",
    "Pas de cassette dans le lecteur",
    "Fin de cassette, rembobinage automatique",
    "Cassette prot\xe9g\xe9" "e en \xe9" "criture",
    "Disposition du clavier",
    "touche TO9+ \xe9mul\xe9" "e",
    "Appuyez sur une touche pour voir la ",
    "Cliquez sur l'image pour changer la correspondance.",
    "aucune",
    "",
    "Raccourcis clavier :",
    "- ECHAP= initialisation programme",
    "- PAUSE= arr\xeat processeur 6809",
    " ",
    "Lire la documentation pour d'autres informations...",
    "",
    "Vitesse d'affichage",
    "Fran\xe7" "ais",
    "Vitesse processeur",
    "Param\xe8tres",
    "Clavier",
    "Manettes",
    "D\xe9sassemblage",
    "",
    "Emulation des manettes",
    "fonction \xe9mul\xe9" "e",
    "R\xe9tablir la disposition standard",
    "Sauver la disposition personnalis\xe9" "e",
    "R\xe9tablir les valeurs par d\xe9" "faut",
    "[d\xe9" "charger]",
    "[suite...]",
    "[retour au d\xe9" "but...]",
    "en lecture seule",
    "en lecture/\xe9" "criture",
    "D\xe9" "but",
    "Suite",
    "Emulation manettes prioritaire",
    "Emulation clavier prioritaire",
    "Manette de jeu :",
    "aucune",
    // English
    " KAVREL v11 - Thomson TO9+ emulator",
    "About KAVREL",
    "Version : 11.0 - December 29th, 2007",
    "Authors : KAVREL developers",
    "Web site : https://kavrel.example.org",
    " ",
    "",
    "",
    "",
    "",
    "Error",
    "No tape currently loaded",
    "End of tape, automatic rewind",
    "Tape write error",
    "Keyboard layout",
    "emulated TO9+ key",
    "Press a key to show the ",
    "Click a button in the picture to make a change.",
    "none",
    "",
    "Keyboard shortcuts :",
    "- ESC= reset TO9+ program",
    "- PAUSE= stop 6809 processor",
    " ",
    "Please check the documentation for more information.",
    "",
    "Display speed",
    "English",
    "Processor speed",
    "Settings",
    "Keyboard",
    "Joysticks",
    "Disassembly",
    "",
    "Joystick emulation",
    "emulated function",
    "Restore standard layout",
    "Save customized layout",
    "Restore default values",
    "[unload]",
    "[next...]",
    "[back to first...]",
    "read only",
    "read/write",
    "First",
    "Next",
    "Joystick emulation has priority",
    "Keyboard emulation has priority",
    "Game controller:",
    "none",
};

const char* message(int n)
{
    if (n < 0 || n >= messages_per_language)
        return "";
    // A language value other than 0 or 1 (a damaged settings file) reads French.
    const int language = settings.language == 1 ? 1 : 0;
    return MessageTable[language * messages_per_language + n];
}

namespace {

constexpr int sdl_error_box_width = 300;
constexpr int sdl_error_box_height = 90;
// draw_message_box's lines: the first at y 31, one every 13 pixels, each
// in a field 20 pixels narrower than the box.
constexpr int message_first_line = 31;
constexpr int message_line_step = 13;
constexpr int sdl_error_text_width = sdl_error_box_width - 20;

// Set while this thread draws an SDL error box: a failure inside that box
// is not reported again, or each report would raise the next.
thread_local bool drawing_sdl_error = false;

}  // namespace

void show_about_box()
{
    PanelLock lock;
    if (!open_box(336, 231))
        return;
    const char* lines[] = {message(msg_about_version), message(msg_about_authors), message(msg_about_web_site),
                           message(msg_about_line_5),  message(msg_about_line_6),  message(msg_about_line_7),
                           message(msg_about_line_8),  message(msg_about_line_9),  ""};
    const char* notes[] = {message(msg_shortcuts), message(msg_shortcut_escape), message(msg_shortcut_pause), message(msg_shortcuts_blank), message(msg_read_the_documentation), ""};
    draw_message_box(message(msg_about_title), lines, notes);
}

void show_sdl_error(int code)
{
    if (drawing_sdl_error)
        return;
    // SDL's text first: drawing the box may overwrite it.
    const std::string reason = SDL_GetError();
    {
        PanelLock lock;
        drawing_sdl_error = true;
        // A long text wraps inside the box, which grows to hold it.
        const std::vector<std::string> wrapped = wrap_text(reason, font_sans_11, text_field_room(sdl_error_text_width));
        const int lines_height = static_cast<int>(wrapped.size() + 1) * message_line_step;
        if (open_box(sdl_error_box_width, std::max(sdl_error_box_height, message_first_line + lines_height + 20))) {
            char number[16];
            std::snprintf(number, sizeof number, "%i", code);
            std::vector<const char*> lines = {number};
            for (const std::string& line : wrapped)
                lines.push_back(line.c_str());
            lines.push_back("");
            const char* notes[] = {""};
            draw_message_box("SDL error", lines.data(), notes);
        }
        drawing_sdl_error = false;
        wait_after_panel_unlock(1000);
    }
}

void show_error_message(int n)
{
    PanelLock lock;
    if (!open_box(300, 90))
        return;
    char number[16];
    std::snprintf(number, sizeof number, "%i", n);
    const char* lines[] = {number, message(n), ""};
    const char* notes[] = {""};
    draw_message_box(message(msg_error_title), lines, notes);
}
