#!/usr/bin/perl
# Perl's DBD::ODBC (on unixODBC) runs statements through the driver: prepare,
# bind_param, execute and fetch, NULLs and non-ASCII text, a long value under
# LongReadLen with LongTruncOk off and on, long text past the column sizes,
# and a server error's state and text.
# Run under with_gateway.sh: perl_statements.pl DRIVER.so MESSAGES_DIR.
# Prints "FAIL ..." per failed check.
use strict;
use warnings;
use utf8;

my ($so, $messages) = @ARGV;
# A sanitizer build of the driver needs its runtimes loaded before Perl's.
if (!$ENV{LD_PRELOAD}) {
    my @libraries = split ' ', `ldd $so`;
    # clang's driver object does not name its runtime: the build does.
    my ($asan) = $ENV{PLENTH_ASAN_RUNTIME} || grep { m{/libasan} } @libraries;
    if ($asan) {
        $ENV{LD_PRELOAD} = join ' ', $asan, grep { m{/libstdc\+\+} } @libraries;
        $ENV{ASAN_OPTIONS} = 'detect_leaks=0';
        exec $^X, $0, @ARGV or die "FAIL exec: $!";
    }
}
my ($dir, $port) = ($ENV{PLENTH_TEST_DIR}, $ENV{PLENTH_GATEWAY_PORT});
sub write_file {
    my ($name, $text) = @_;
    open my $f, '>', "$dir/$name" or die "FAIL $name: $!";
    print $f $text;
    close $f;
}
write_file('odbcinst.ini', "[Orvane Plenth]\nDriver=$so\n");
write_file('odbc.ini', "[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\n"
    . "Server=127.0.0.1\nPort=$port\nDatabase=postgres\nSSLmode=disable\n");
write_file('driver.ini', "[Driver]\nErrorMessagesPath=$messages\nDRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
@ENV{qw(ODBCSYSINI ODBCINI HOME TMPDIR TALVIK_ORVANEPLENTH_ODBC_INI)} =
    ($dir, "$dir/odbc.ini", $dir, $dir, "$dir/driver.ini");

require DBI;
my $failures = 0;
sub check {
    my ($ok, $what) = @_;
    return if $ok;
    print "FAIL $what\n";
    $failures++;
}

sub first_difference {
    my ($a, $b) = @_;
    for my $i (0 .. (length($a) < length($b) ? length($a) : length($b)) - 1) {
        return "$i: " . ord(substr($a, $i, 1)) . ' vs ' . ord(substr($b, $i, 1)) if substr($a, $i, 1) ne substr($b, $i, 1);
    }
    return length($a) == length($b) ? 'none' : 'the end';
}

my $dbh = DBI->connect('dbi:ODBC:DSN=plenth', 'scram_user', 'scram_user_pw',
                       {RaiseError => 0, PrintError => 0, AutoCommit => 1});
check($dbh, "connect: " . (DBI->errstr // q()));
exit 1 unless $dbh;

check($dbh->do('create temp table perl_t (id int4, name text, body bytea)'), "create: " . ($dbh->errstr // ''));
my $insert = $dbh->prepare('insert into perl_t values (?, ?, ?)');
check($insert, "prepare insert: " . ($dbh->errstr // ''));
my $body = join '', map { chr($_ % 256) } 0 .. 4999;
$insert->bind_param(1, 1, DBI::SQL_INTEGER());
$insert->bind_param(2, "gr\x{fc}\x{df}e \x{2713}");
$insert->bind_param(3, $body, DBI::SQL_LONGVARBINARY());
check($insert->execute, "execute 1: " . ($insert->errstr // ''));
check($insert->rows == 1, "rows " . $insert->rows);
$insert->bind_param(1, 2, DBI::SQL_INTEGER());
$insert->bind_param(2, undef);
$insert->bind_param(3, 'short', DBI::SQL_LONGVARBINARY());
check($insert->execute, "execute 2: " . ($insert->errstr // ''));

# DBD::ODBC sizes its long buffers from the handle's LongReadLen at prepare.
$dbh->{LongReadLen} = 10000;
my $select = $dbh->prepare('select id, name, length(body), body from perl_t order by id');
check($select, "prepare select: " . ($dbh->errstr // ''));
check($select->execute, "execute select: " . ($select->errstr // ''));
check(join(',', @{$select->{NAME_lc}}) eq 'id,name,length,body', "names @{$select->{NAME_lc}}");
# A DBD::ODBC built without its unicode support reads text as the
# application encoding's bytes (UTF-8 here).
my $name = "gr\x{fc}\x{df}e \x{2713}";
utf8::encode($name) unless $dbh->{odbc_has_unicode};
my $row = $select->fetchrow_arrayref;
check($row && $row->[0] == 1 && $row->[1] eq $name && $row->[2] == 5000 && $row->[3] eq $body,
      "row 1: " . ($row ? join(',', map { $_ // 'undef' } @$row[0 .. 2]) . ' body ' . length($row->[3] // '')
                   . ' differs at ' . first_difference($row->[3] // '', $body)
                   . ' name ' . ($row->[1] eq $name ? 'same' : 'differs') : 'none'));
$row = $select->fetchrow_arrayref;
check($row && $row->[0] == 2 && !defined $row->[1] && $row->[3] eq 'short', "row 2 with a NULL");
check(!$select->fetchrow_arrayref && !$select->err, "two rows: " . ($select->errstr // ''));

# A long value over LongReadLen: an error without LongTruncOk, cut with it.
$dbh->{LongReadLen} = 100;
$dbh->{LongTruncOk} = 0;
my $long = $dbh->prepare('select body from perl_t where id = 1');
$long->execute;
$row = $long->fetchrow_arrayref;
check(!$row && $long->err && $long->errstr =~ /01004/,
      "LongTruncOk off: fetched " . (defined $row ? length($row->[0]) : 'nothing'));
$long->finish;
$dbh->{LongTruncOk} = 1;
$long = $dbh->prepare('select body from perl_t where id = 1');
$long->execute;
$row = $long->fetchrow_arrayref;
check($row && length($row->[0]) == 100 && $row->[0] eq substr($body, 0, 100),
      "LongTruncOk on: " . (defined $row ? length($row->[0]) : $long->errstr // 'none'));
$long->finish;

# Long text as DBD::ODBC binds it by default (the size SQLDescribeParam
# gives), stored as given: the server's own length and md5, and the value
# read back.
require Digest::MD5;
check($dbh->do('create temp table perl_long (id int4, t text)'), "create long: " . ($dbh->errstr // ''));
$dbh->{LongReadLen} = 1_000_000;
my @texts = ('x' x 32761, 'x' x 100_000, "\x{1F600}" x 5000);
for my $number (0 .. $#texts) {
    my $text = $texts[$number];
    my $label = length($text) . ' x ' . sprintf('U+%04X', ord($text));
    my $ok = $dbh->do('insert into perl_long values (?, ?)', undef, $number, $text);
    check($ok, "insert $label: " . ($dbh->errstr // ''));
    next unless $ok;
    my ($length, $digest, $back) =
        $dbh->selectrow_array('select length(t), md5(t), t from perl_long where id = ?', undef, $number);
    my $octets = $text;
    utf8::encode($octets);
    check(($length // -1) == length($text) && ($digest // '') eq Digest::MD5::md5_hex($octets),
          "stored $label: " . ($length // 'undef') . ' characters, md5 ' . ($digest // 'undef'));
    my $expected = $text;
    utf8::encode($expected) unless $dbh->{odbc_has_unicode};
    check(defined $back && $back eq $expected,
          "read back $label: " . length($back // '') . ' differs at ' . first_difference($back // '', $expected));
}

my $missing = $dbh->prepare('select * from perl_missing');
my $ran = $missing && $missing->execute;
my $state = $missing ? $missing->state : $dbh->state;
my $text = $missing ? $missing->errstr : $dbh->errstr;
check(!$ran && $state eq '42P01' && $text =~ /perl_missing/, "missing table: $state " . ($text // ''));
my ($again) = $dbh->selectrow_array("select 'again'");
check(defined $again && $again eq 'again', "runs after an error");
$dbh->disconnect;
print $failures ? "FAIL: $failures failures\n" : "ok\n";
exit($failures ? 1 : 0);
