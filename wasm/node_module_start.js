// Put first in the node build of the engine: the loader emscripten makes
// for node calls require and reads __dirname, which an ES module lacks.
import { createRequire } from "module";
import { dirname } from "path";
import { fileURLToPath } from "url";
const require = createRequire(import.meta.url);
const __dirname = dirname(fileURLToPath(import.meta.url));
