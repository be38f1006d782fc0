#pragma once

// Qt's own French texts for its standard dialogs and buttons ("Annuler", "Ouvrir"), from the system's Qt
// translations. Once per process; false when they are not installed (the dialogs then speak English).
namespace QtTranslations {

bool installFrench();

}  // namespace QtTranslations
