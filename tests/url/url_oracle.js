// Parses URLs with the URL class of the JavaScript runtime, which follows the
// WHATWG URL Standard, for the differential test of our parser.
//
// Usage: node url_oracle.js CASES.json
// CASES.json holds an array of [input, base] pairs (base "" for none). Prints
// one line per pair: "=" followed by the href, a tab and the protocol, or "!"
// when the URL class refuses the input.
'use strict';

const fs = require('fs');

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const lines = cases.map(([input, base]) => {
  try {
    const url = base === '' ? new URL(input) : new URL(input, base);
    return '=' + url.href + '\t' + url.protocol;
  } catch (error) {
    return '!';
  }
});
process.stdout.write(lines.join('\n') + '\n');
