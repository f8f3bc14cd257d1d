// Sources bundled as text (esbuild's text loader).
declare module "*.A" {
  const text: string;
  export default text;
}
