// The source's bytes and the editor's text: a source that is valid UTF-8 is
// shown as such; any other is shown a byte a character (Latin-1), so that
// every byte comes back as it was. And base64url (RFC 4648, section 5) for
// the link that carries a source.

export type Encoding = "utf-8" | "latin1";

const utf8 = new TextDecoder("utf-8", { fatal: true });
const encoder = new TextEncoder();

export function decodeSource(bytes: Uint8Array): { text: string; encoding: Encoding } {
  try {
    return { text: utf8.decode(bytes), encoding: "utf-8" };
  } catch {
    return { text: latin1(bytes), encoding: "latin1" };
  }
}

function latin1(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 8192)
    s += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return s;
}

// In Latin-1 a character above U+00FF (typed in, or pasted) becomes its
// UTF-8 bytes: the source's other bytes stay as they were.
export function encodeSource(text: string, encoding: Encoding): Uint8Array {
  if (encoding === "utf-8") return encoder.encode(text);
  const out = new Uint8Array(text.length * 3);
  let n = 0;
  for (const ch of text) {
    const c = ch.codePointAt(0)!;
    if (c <= 0xff) out[n++] = c;
    else {
      const b = encoder.encode(ch);
      out.set(b, n);
      n += b.length;
    }
  }
  return out.slice(0, n);
}

function bytesOfChar(c: number, encoding: Encoding): number {
  if (encoding === "latin1" && c <= 0xff) return 1;
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The character offset in `line` of byte column `column` as vorka counts
// it: carriage returns are dropped and count for nothing.
export function charOffsetOfColumn(line: string, column: number, encoding: Encoding): number {
  let bytes = 0;
  let i = 0;
  while (i < line.length && bytes < column) {
    const c = line.codePointAt(i)!;
    const width = c > 0xffff ? 2 : 1;
    if (c !== 13) bytes += bytesOfChar(c, encoding);
    i += width;
  }
  return i;
}

const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

export function toBase64Url(bytes: Uint8Array): string {
  let s = "";
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    s += kAlphabet[n >> 18] + kAlphabet[(n >> 12) & 63] + kAlphabet[(n >> 6) & 63] + kAlphabet[n & 63];
  }
  if (i + 1 === bytes.length) {
    const n = bytes[i] << 16;
    s += kAlphabet[n >> 18] + kAlphabet[(n >> 12) & 63];
  } else if (i + 2 === bytes.length) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    s += kAlphabet[n >> 18] + kAlphabet[(n >> 12) & 63] + kAlphabet[(n >> 6) & 63];
  }
  return s;  // no padding: it would need escaping in a link
}

// The bytes of a base64url text, padded or not; null when it is not one.
export function fromBase64Url(text: string): Uint8Array | null {
  const s = text.replace(/=+$/, "");
  if (s.length % 4 === 1) return null;
  const out = new Uint8Array(Math.floor((s.length * 3) / 4));
  let n = 0;
  let bits = 0;
  let value = 0;
  for (const ch of s) {
    const d = kAlphabet.indexOf(ch);
    if (d < 0) return null;
    value = (value << 6) | d;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = (value >> bits) & 0xff;
      value &= (1 << bits) - 1;
    }
  }
  return out.subarray(0, n);
}
