// Every flag image is bundled as its own file and fetched by the web view only when drawn,
// so flags work offline and the script pays only for this table of addresses. Only two-letter
// codes can come from a flag emoji; "xx" is the set's placeholder, not a country.
const FLAG_URLS = import.meta.glob<string>(['./[a-z][a-z].svg', '!./xx.svg'], {
  base: '../../../node_modules/flag-icons/flags/4x3/',
  eager: true,
  query: '?url',
  import: 'default',
});

const FLAG_FILE = /\/([a-z]{2})\.svg$/;

const flagUrlByCode = new Map<string, string>();
for (const [path, url] of Object.entries(FLAG_URLS)) {
  const code = FLAG_FILE.exec(path)?.[1];
  if (code) flagUrlByCode.set(code, url);
}

/** The bundled image of a two-letter lower-case country code, if the flag set has one. */
export function flagImageUrl(countryCode: string): string | undefined {
  return flagUrlByCode.get(countryCode.toLowerCase());
}
