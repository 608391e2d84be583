// The words people type for the built-in commands besides their labels'
// own, by processor name. An entry of the back end's listing may carry
// aliases of its own (`aliases`); those replace these.

const ALIASES = {
  "base64-decode": ["b64", "atob"],
  "base64-encode": ["b64", "btoa"],
  "unique-lines": ["dedup", "uniq", "distinct"],
  "lower-case": ["lc", "lowercase", "downcase"],
  "upper-case": ["uc", "uppercase", "upcase", "caps"],
  "format-json": ["fmt", "pretty", "prettify", "beautify", "indent"],
  "compact-json": ["minify", "min"],
  "keep-substring-matching": ["grep", "regex", "regexp", "match"],
  "remove-blank-lines": ["empty"],
  "trim-space": ["strip"],
  "lines": ["wc"],
  "uuid": ["guid"],
  "tesk-each-line": ["script"],
  "template-each-line": ["tmpl"],
};

export function aliasesOf(entry) {
  if (Array.isArray(entry?.aliases)) return entry.aliases.map(String);
  return ALIASES[String(entry?.name ?? "")] ?? [];
}
