// navaz-icon: draws the app's icon into an icon theme folder (the packages install it).
#include <iostream>

#include "app/AppIcon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: navaz-icon THEME_FOLDER NAME\n"
                     "Writes THEME_FOLDER/SIZExSIZE/apps/NAME.png at every size of the hicolor theme.\n";
        return 2;
    }
    std::string error;
    if (!navaz::AppIcon::WriteTheme(argv[1], argv[2], error)) {
        std::cerr << "navaz-icon: " << error << '\n';
        return 1;
    }
    return 0;
}
