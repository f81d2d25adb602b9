import { installFakeBridge } from '@/test/fakeBridge';
import { installFakeStores } from '@/test/fakeStores';
import { chooseStartLanguage } from './startLanguage';

describe('chooseStartLanguage', () => {
  it.each([
    ['the stored language wins over the system', { language: 'fr' }, 'de-DE', 'fr'],
    ['a stored code in upper case is not ours', { language: 'EN' }, 'es-ES', 'es'],
    ['a stored value of another type is ignored', { language: 7 }, 'de-DE', 'de'],
    ['an unsupported system language', undefined, 'pt-BR', 'en'],
    ['a system language without region', undefined, 'de', 'de'],
    ['a POSIX-style tag is not split', undefined, 'fr_FR', 'en'],
    ['an empty locale', undefined, '', 'en'],
    ['a system region of a supported language', undefined, 'de-AT', 'de'],
  ])('%s', async (_name, settings, systemLocale, expected) => {
    const fake = installFakeBridge();
    const stores = installFakeStores(fake, settings ? { 'settings.json': settings } : {});
    fake.on('plugin:os|locale', () => systemLocale);
    await expect(chooseStartLanguage()).resolves.toBe(expected);
    expect(fake.callsOf('plugin:store|set')).toEqual([]);
    expect(fake.callsOf('plugin:store|save')).toEqual([]);
    expect(stores.files['settings.json']).toEqual(settings ?? {});
  });

  it('goes on to the system when the settings cannot be read, and to English when that fails too', async () => {
    const fake = installFakeBridge();
    installFakeStores(fake).fail('settings.json');
    fake.on('plugin:os|locale', () => 'es-MX');
    await expect(chooseStartLanguage()).resolves.toBe('es');
    fake.on('plugin:os|locale', () => {
      throw 'Command plugin:os|locale not allowed by ACL';
    });
    await expect(chooseStartLanguage()).resolves.toBe('en');
  });

  it('asks the system beside the settings, and a stored language does not wait for its answer', async () => {
    const fake = installFakeBridge();
    installFakeStores(fake);
    let answerSettings: () => void = () => {};
    fake.on('plugin:store|get', () => new Promise((resolve) => (answerSettings = () => resolve(['fr', true]))));
    fake.on('plugin:os|locale', () => new Promise(() => {}));
    const chosen = chooseStartLanguage();
    await vi.waitFor(() => expect(fake.callsOf('plugin:store|get')).toHaveLength(1));
    expect(fake.callsOf('plugin:os|locale')).toHaveLength(1);
    answerSettings();
    await expect(chosen).resolves.toBe('fr');
  });

  it('starts in English without a bridge at all', async () => {
    await expect(chooseStartLanguage()).resolves.toBe('en');
  });
});
