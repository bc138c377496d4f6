#include "shell/messages.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kavrel_version.h"
#include "shell/interface.h"
#include "shell/settings.h"
#include "shell/window.h"

// Non-ASCII letters are Latin-1 bytes written as escapes; a string is split
// after an escape whenever a hexadecimal letter follows it. Message 2 is a
// format: the version, then the day of the build.
const std::array<const char*, 2 * messages_per_language> MessageTable = {
    // French
    "KAVREL - Emulateur TO9+ Thomson",
    "A propos de KAVREL",
    "Version %s, compil\xe9" "e le %s",
    "Auteurs : les d\xe9veloppeurs de KAVREL",
    "Documentation : README.md, MANUAL.md",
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
    "Erreur SDL",
    "haut",
    "bas",
    "gauche",
    "droite",
    "ESPACE",
    "pav\xe9",
    "Erreur fatale : mode vid\xe9o non compatible",
    "Disquette refus\xe9" "e : un fichier .fd tient en secteurs de 256 octets, sur 4 faces de 327 680 octets au plus",
    "Cartouche refus\xe9" "e : ce fichier n'a pas l'en-t\xeate d'une cartouche m\xe9mo (dans ses 16 premiers Ko)",
    "",
    "",
    "",
    "",
    // English
    "KAVREL - Thomson TO9+ emulator",
    "About KAVREL",
    "Version %s, built on %s",
    "Authors : KAVREL developers",
    "Documentation : README.md, MANUAL.md",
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
    "SDL error",
    "up",
    "down",
    "left",
    "right",
    "SPACE",
    "pad",
    "Fatal error: video mode not supported",
    "Disk refused: a .fd file holds 256-byte sectors, on at most 4 faces of 327,680 bytes",
    "Cartridge refused: this file has no memo cartridge header (in its first 16 KB)",
    "",
    "",
    "",
    "",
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

constexpr int message_box_width = 300;
constexpr int message_box_height = 90;
constexpr int about_box_width = 336;
constexpr int about_box_height = 231;

// Set while this thread draws an SDL error box: a failure inside that box
// is not reported again, or each report would raise the next.
thread_local bool drawing_sdl_error = false;

// A box needs the window: before it opens (a font or video failure at
// start-up), or when none could be opened, the box goes to stderr.
void show_box(const MessageBoxText& box)
{
    if (screen_surface)
        interface_calls.show_message_box(box);
    else
        message_box_to_stderr(box);
}

}  // namespace

std::string about_version_line()
{
    char line[128];
    std::snprintf(line, sizeof line, message(msg_about_version), kavrel_version, kavrel_build_date);
    return line;
}

void show_about_box()
{
    MessageBoxText box;
    box.title = message(msg_about_title);
    box.lines.push_back(about_version_line());
    for (int n : {msg_about_authors, msg_about_web_site, msg_about_line_5, msg_about_line_6, msg_about_line_7,
                  msg_about_line_8, msg_about_line_9})
        box.lines.push_back(message(n));
    for (int n : {msg_shortcuts, msg_shortcut_escape, msg_shortcut_pause, msg_shortcuts_blank,
                  msg_read_the_documentation})
        box.notes.push_back(message(n));
    box.width = about_box_width;
    box.height = about_box_height;
    show_box(box);
}

void show_sdl_error(int code)
{
    if (drawing_sdl_error)
        return;
    MessageBoxText box;
    // SDL's text first: drawing the box may overwrite it.
    box.lines = {std::to_string(code), SDL_GetError()};
    box.title = message(msg_sdl_error_title);
    box.width = message_box_width;
    box.height = message_box_height;
    // A long text wraps inside the box, which grows to hold it.
    box.wrap = true;
    PanelLock lock;
    drawing_sdl_error = true;
    show_box(box);
    drawing_sdl_error = false;
    wait_after_panel_unlock(1000);
}

void show_error_message(int n)
{
    MessageBoxText box;
    box.title = message(msg_error_title);
    box.lines = {std::to_string(n), message(n)};
    box.width = message_box_width;
    box.height = message_box_height;
    show_box(box);
}
