// The module emscripten makes of wasm/entry.cc (web/build.sh puts it beside
// the API): a factory that resolves to the engine once it is ready.
declare function createVorkaEngine(options?: object): Promise<unknown>;
export default createVorkaEngine;
