// Decodes a FIT file with one of the JavaScript FIT decoders the import is compared against, the
// file read once before the clock starts: what is timed is the decoding alone, as the in-process
// figure of our reader is.
// usage: node fit_decode.mjs garmin|ffp FILE [REPS]
// Prints "decoder=NAME records=N decode_s=MEDIAN peak_rss_MiB=M".
import { readFileSync } from 'node:fs';
import { Decoder, Stream } from '@garmin/fitsdk';
import FitParser from 'fit-file-parser';

const [which, file, repsText] = process.argv.slice(2);
const reps = Math.max(1, Number(repsText ?? 3));
const bytes = readFileSync(file);

const decoders = {
  garmin: async () => {
    const decoder = new Decoder(Stream.fromBuffer(bytes));
    const { messages, errors } = decoder.read();
    if (errors.length > 0) throw new Error(String(errors[0]));
    return messages.recordMesgs.length;
  },
  ffp: async () => {
    const parsed = await new FitParser({ force: true, mode: 'list' }).parseAsync(bytes);
    return parsed.records.length;
  },
};

const decode = decoders[which];
if (!decode || !file) {
  console.error('usage: node fit_decode.mjs garmin|ffp FILE [REPS]');
  process.exit(2);
}
const times = [];
let records = 0;
for (let i = 0; i < reps; i++) {
  const t0 = process.hrtime.bigint();
  records = await decode();
  times.push(Number(process.hrtime.bigint() - t0) / 1e9);
}
times.sort((a, b) => a - b);
const median = times[times.length >> 1];
const peak = process.resourceUsage().maxRSS / 1024;
console.log(`decoder=${which} records=${records} decode_s=${median.toFixed(3)} peak_rss_MiB=${peak.toFixed(0)}`);
