"""scripts/check-layers on small trees: each case is one file with one include."""

import importlib.machinery
import importlib.util
import sys
import tempfile
from pathlib import Path

loader = importlib.machinery.SourceFileLoader("check_layers", sys.argv[1])
found = importlib.util.spec_from_loader("check_layers", loader)
check_layers = importlib.util.module_from_spec(found)
loader.exec_module(check_layers)

# (file, include line, allowed); "server/Storage.h" exists beside server/Api.cpp.
CASES = [
    ("src/engine/Node.cpp", '#include "base/AtomicFile.h"', True),
    ("src/engine/Node.cpp", '#include "platform/Log.h"', False),
    ("src/platform/Log.cpp", '#include "engine/Log.h"', True),
    ("src/formats/NrbfReader.cpp", '#include "engine/Log.h"', False),
    ("src/persistence/GameManager.cpp", '#include "bridges/AnalyticsBridge.h"', False),
    ("src/bridges/AnalyticsBridge.cpp", '#include "persistence/FormatCulture.h"', True),
    ("src/instrument/OrgManager.cpp", '#include "accompaniment/OrgRitmSystem.h"', True),
    ("src/accompaniment/OrgRitmSystem.cpp", '#include "instrument/OrgManager.h"', False),
    ("src/challenge/Run.cpp", '#include "sharing/Row.h"', True),
    ("src/app/App.cpp", '#include "challenge/Run.h"', True),
    # The engine-free libraries and their users.
    ("src/persistence/SaveSystem.cpp", '#include "persistence/FormatCulture.h"', True),
    ("src/persistence/SaveSystem.cpp", '#include "persistence/GameManager.h"', False),
    ("src/recording/RecordClip.cpp", '#include "engine/Event.h"', False),
    ("src/recording/OrgRecordManager.cpp", '#include "engine/Event.h"', True),
    ("server/Api.cpp", '#include "recording/RecordClip.h"', True),
    ("server/Api.cpp", '#include "persistence/SaveSystem.h"', True),
    ("server/Api.cpp", '#include "persistence/GameManager.h"', False),
    ("tools/navaz-song/main.cpp", '#include "platform/Files.h"', False),
    ("server/Api.cpp", '#include "Storage.h"', True),
    ("src/screens/Window.cpp", '#include "Look.h"', False),  # not rooted at src/, not beside
    # System libraries.
    ("src/platform/DesktopWindow.cpp", "#include <SDL.h>", True),
    ("src/app/HeadlessApp.h", "#include <SDL.h>", False),
    ("src/screens/Look.cpp", "#include <SDL2/SDL_image.h>", False),
    ("src/base/Digest.cpp", "#include <openssl/evp.h>", True),
    ("src/persistence/Util.cpp", "#include <openssl/evp.h>", False),
    ("server/Secrets.cpp", "#include <openssl/sha.h>", True),
    ("src/persistence/CatalogueLoader.cpp", "#include <nlohmann/json.hpp>", True),
    ("server/SqliteStorage.cpp", "#include <sqlite3.h>", True),
    ("src/online/Cache.cpp", "#include <sqlite3.h>", False),
]

failed = 0
for file, line, allowed in CASES:
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        path = root / file
        path.parent.mkdir(parents=True)
        path.write_text("// a file\n" + line + "\n")
        if file.startswith("server/"):
            (root / "server" / "Storage.h").write_text("")
        found = check_layers.check(root)
        if allowed == bool(found) or (found and f"{file}:2:" not in found[0]):
            failed += 1
            print(f"{file}: {line}: expected {'no report' if allowed else 'a report at line 2'}, got {found}")
print(f"{len(CASES) - failed} of {len(CASES)} cases as expected")
sys.exit(1 if failed else 0)
